# `cpack -G DEB` in the build folder makes the Debian package.
set(CPACK_PACKAGE_NAME lieferanten)
set(CPACK_PACKAGE_VENDOR "${LIEFERANTEN_COMPANY}")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Zugangsdaten der Lieferanten gemeinsam verwalten")
set(CPACK_PACKAGE_DESCRIPTION
    "Lieferanten hält für eine Firma die Zugangsdaten zu den Web-Seiten ihrer\n\
Lieferanten fest: Firma, Kundennummer, Benutzername, Kennwort,\n\
E-Mail-Adresse, URL und Bemerkung. Mehrere Kollegen arbeiten zugleich in\n\
einer verschlüsselten Datenbankdatei oder in einer Tabelle auf einem\n\
PostgreSQL-Server. Dazu das Werkzeug lieferanten-admin zum Anlegen,\n\
Importieren aus Access, Sichern und Prüfen.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_GENERATOR DEB)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${LIEFERANTEN_COMPANY} <it@velmora.example>")
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# Files in the format of SQLCipher 4, which older libraries cannot open.
# The German word list lets the strength check know German words.
# Libraries the program opens when it first needs them, which the package names itself: libpq when a server is
# used, libzxcvbn when a password is rated, libsodium when something is sealed, libXtst when a log-in is typed,
# Qt's SVG icon engine when the window's icon is drawn.
set(CPACK_DEBIAN_PACKAGE_DEPENDS
    "libsqlcipher1 (>= 4.6), libpq5, libzxcvbn0, libsodium23, libxtst6, libqt6svg6, wngerman")
# Qt's own texts in German; the program runs without them, in English.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "qt6-translations-l10n")
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
include(CPack)
