/*
 * Answers the program's own command-line options before Qt sees the arguments, ending the run with
 * an exit code. When none of them ends it, the start goes on.
 */
#include "app/CommandLine.h"

#include <cstdio>
#include <cstring>

#include "Version.h"

std::optional<int> handleCommandLine(int argc, char** argv) {
    // Arguments are checked in order, so the first of --help, --version or an unknown "--" option
    // decides: with "--version --help" only the version is printed.
    for (int i = 1; i < argc; ++i) {
        const char* arg = argv[i];
        if (std::strcmp(arg, "--help") == 0 || std::strcmp(arg, "-h") == 0) {
            std::fputs("Aufruf: Lieferanten [--help] [--version]\n"
                       "\n"
                       "Verwaltet die Zugangsdaten zu den Web-Seiten der Lieferanten: Firma, Kundennummer,\n"
                       "Benutzername, Kennwort, E-Mail-Adresse, URL und Bemerkung.\n"
                       "\n"
                       "Die Datenbank nennt die Einstellungsdatei Lieferanten.ini im Abschnitt [DB] unter\n"
                       "main: eine Datenbankdatei oder eine PostgreSQL-Adresse. Gesucht wird sie neben dem\n"
                       "Programm, dann als lieferanten/Lieferanten.ini in $XDG_CONFIG_HOME (~/.config),\n"
                       "dann in jedem Ordner aus $XDG_CONFIG_DIRS (/etc/xdg).\n"
                       "\n"
                       "  --help      zeigt diese Hilfe\n"
                       "  --version   zeigt die Version\n",
                       stdout);
            return 0;
        }
        if (std::strcmp(arg, "--version") == 0) {
            std::printf("Lieferanten %s\n", LIEFERANTEN_VERSION);
            return 0;
        }
        // Any other double-dash argument is refused here. Single-dash and plain arguments pass
        // through to Qt untouched.
        if (std::strncmp(arg, "--", 2) == 0) {
            std::fprintf(stderr, "Lieferanten: unbekannte Angabe „%s“ (--help zeigt die möglichen)\n", arg);
            return 2;
        }
    }
    // Reached when no argument ended the run, including when there are no arguments at all.
    return std::nullopt;
}
