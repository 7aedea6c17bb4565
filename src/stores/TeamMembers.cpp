/*
 * Builds and uses, on a PostgreSQL server, two side tables per encrypted table: one lists each
 * role's public key and its sealed copy of the table key, the other holds each role's secret part
 * wrapped under a personal password. The table's owner must run createMemberTables first. It
 * creates the tables, row-level security on the secrets table, a statement trigger that refuses
 * writes by anyone but the owner, and three SECURITY DEFINER functions. askToJoin, letIn and
 * replaceOwnSecret go through those functions. joinAsOwner, resealFor and removeMemberRows write
 * the tables directly, so the guard lets them pass only for the owner.
 */
#include "stores/TeamMembers.h"

#include "engine/Connection.h"
#include "engine/EngineError.h"
#include "stores/History.h"

namespace engine {

namespace {

// The server-side function names are derived from the table name, e.g. "Lieferanten" gives
// "LieferantenMitgliedAnfragen"; memberFunctions and createMemberTables must use the same names.
QString joinFunction(const QString& table) { return table + QStringLiteral("MitgliedAnfragen"); }
QString letInFunction(const QString& table) { return table + QStringLiteral("MitgliedFreigeben"); }
QString guardFunction(const QString& table) { return table + QStringLiteral("MitgliederSchuetzen"); }
QString passwordFunction(const QString& table) { return table + QStringLiteral("MitgliedKennwort"); }

// The columns are text, so bytes travel as base64. A NULL column reads back as an empty string and
// so as an empty QByteArray, which is how TeamMember::in() recognises a role not yet let in.
QString base64(const QByteArray& bytes) { return QString::fromLatin1(bytes.toBase64()); }
QByteArray bytes(const QVariant& text) { return QByteArray::fromBase64(text.toString().toLatin1()); }

// The dialect flag is the test for a server here; the scheme needs roles, row-level security and
// plpgsql, none of which a local file has.
void requireServer(Connection& connection) {
    if (!connection.sqlDialect().keepsHistoryItself)
        throw EngineError(ErrInternal, QStringLiteral("Schlüssel für jeden Kollegen gibt es nur auf einem Server"));
}

// Writes by anyone but the owner are refused, whatever rights were granted; the owner's functions write as the owner.
void guard(Connection& c, const QString& table, const QString& onTable) {
    // The check uses current_user, not session_user: inside the owner's SECURITY DEFINER functions
    // current_user is the owner, so they pass, while a colleague's direct write fails with
    // SQLSTATE 42501. RETURN NULL does no harm because a statement-level trigger's result is
    // ignored. The pinned search_path and the qualified operators keep objects in other schemas
    // from changing the comparison.
    c.execute(QStringLiteral("CREATE OR REPLACE FUNCTION %1() RETURNS trigger LANGUAGE plpgsql SET search_path = "
                             "pg_catalog, pg_temp AS $body$\n"
                             "BEGIN\n"
                             "  IF current_user OPERATOR(pg_catalog.<>) (SELECT pg_catalog.pg_get_userbyid(relowner) "
                             "FROM pg_catalog.pg_class WHERE oid OPERATOR(pg_catalog.=) TG_RELID) THEN\n"
                             "    RAISE EXCEPTION 'only the owner changes the members' USING ERRCODE = '42501';\n"
                             "  END IF;\n"
                             "  RETURN NULL;\n"
                             "END\n$body$")
                  .arg(c.qualified(guardFunction(table))));
    // Dropping first lets the call be repeated as a repair; trigger names are per table, so both
    // tables can carry the same name.
    c.execute(QStringLiteral("DROP TRIGGER IF EXISTS %1 ON %2").arg(quoteIdentifier(guardFunction(table)), onTable));
    // The trigger is statement-level and covers TRUNCATE, so even a statement touching no rows is
    // refused.
    c.execute(QStringLiteral("CREATE TRIGGER %1 BEFORE INSERT OR UPDATE OR DELETE OR TRUNCATE ON %2 FOR EACH "
                             "STATEMENT EXECUTE FUNCTION %3()")
                  .arg(quoteIdentifier(guardFunction(table)), onTable, c.qualified(guardFunction(table))));
    // Only the owner and roles granted rights explicitly keep access.
    c.execute(QStringLiteral("REVOKE ALL ON %1 FROM PUBLIC").arg(onTable));
}

} // namespace

// The argument lists must match the CREATE FUNCTION signatures in createMemberTables; otherwise a
// signature names no existing function.
QStringList memberFunctions(Connection& c, const QString& table) {
    return {c.qualified(joinFunction(table)) + QStringLiteral("(text,text,text,bigint,bigint)"),
            c.qualified(letInFunction(table)) + QStringLiteral("(text,text,text)"),
            c.qualified(passwordFunction(table)) + QStringLiteral("(text,text,bigint,bigint)")};
}

// For example, "Lieferanten" gives "LieferantenMitglieder" here and
// "LieferantenMitgliedSchluessel" below.
QString membersTableName(const QString& table) { return table + QStringLiteral("Mitglieder"); }

QString memberSecretsTableName(const QString& table) { return table + QStringLiteral("MitgliedSchluessel"); }

void createMemberTables(Connection& c, const QString& table) {
    requireServer(c);
    const QString members = c.qualified(membersTableName(table));
    const QString secrets = c.qualified(memberSecretsTableName(table));
    // "Rolle" is the key, so there is one row per role. A NULL "Versiegelt" marks a role that
    // asked but was not let in; isIn and the letIn function test exactly that.
    c.execute(QStringLiteral("CREATE TABLE IF NOT EXISTS %1 (\"Rolle\" text PRIMARY KEY, \"Oeffentlich\" text NOT "
                             "NULL, \"Versiegelt\" text, \"Bindung\" text, \"Angefragt\" text NOT NULL, \"Seit\" "
                             "text, \"FreigegebenVon\" text)")
                  .arg(members));
    c.execute(QStringLiteral("CREATE TABLE IF NOT EXISTS %1 (\"Rolle\" text PRIMARY KEY, \"Geheim\" text NOT NULL, "
                             "\"Salz\" text NOT NULL, \"Durchlaeufe\" bigint NOT NULL, \"Speicher\" bigint NOT NULL)")
                  .arg(secrets));
    // Each role sees its own secret part; the owner, who owns the table and could lift this, every one.
    c.execute(QStringLiteral("ALTER TABLE %1 ENABLE ROW LEVEL SECURITY").arg(secrets));
    // FORCE applies the policy even to the owner and the owner's definer functions; the policy's
    // second clause is what admits them to every row.
    c.execute(QStringLiteral("ALTER TABLE %1 FORCE ROW LEVEL SECURITY").arg(secrets));
    // Dropping and creating again replaces the policy on a repeated run.
    c.execute(QStringLiteral("DROP POLICY IF EXISTS \"NurEigene\" ON %1").arg(secrets));
    // session_user is the login role and does not change inside definer functions. The table name
    // goes in as a SQL literal with single quotes doubled (o'x becomes 'o''x') and is cast to
    // regclass, so the policy looks up the secrets table's own owner.
    c.execute(QStringLiteral("CREATE POLICY \"NurEigene\" ON %1 USING (\"Rolle\" OPERATOR(pg_catalog.=) "
                             "session_user::text OR current_user OPERATOR(pg_catalog.=) (SELECT "
                             "pg_catalog.pg_get_userbyid(relowner) FROM pg_catalog.pg_class WHERE oid "
                             "OPERATOR(pg_catalog.=) %2::regclass))")
                  .arg(secrets, QLatin1Char('\'') + QString(secrets).replace(u'\'', QStringLiteral("''")) + u'\''));
    // Both tables share one trigger function, which the second call simply replaces with identical
    // code.
    guard(c, table, members);
    guard(c, table, secrets);
    // Definer functions run with the owner's rights and so pass the guard and row-level security;
    // the role they act for comes from session_user and cannot be passed in.
    const QString definer = QStringLiteral("LANGUAGE plpgsql SECURITY DEFINER SET search_path = pg_catalog, pg_temp");
    // A role counts as a member only once its row holds a sealed key; a pending request does not.
    const QString isIn =
        QStringLiteral("EXISTS (SELECT 1 FROM %1 WHERE \"Rolle\" OPERATOR(pg_catalog.=) session_user::text AND "
                       "\"Versiegelt\" IS NOT NULL)")
            .arg(members);
    // Join: refused for a member. It deletes the caller's earlier rows in both tables, then
    // inserts the new public key with "Versiegelt" left NULL and the request time taken from the
    // server clock.
    c.execute(QStringLiteral("CREATE OR REPLACE FUNCTION %1(oeffentlich text, geheim text, salz text, durchlaeufe "
                             "bigint, speicher bigint) RETURNS void %2 AS $body$\n"
                             "BEGIN\n"
                             "  IF %3 THEN\n"
                             "    RAISE EXCEPTION 'Diese Rolle ist schon Mitglied';\n"
                             "  END IF;\n"
                             "  DELETE FROM %4 WHERE \"Rolle\" OPERATOR(pg_catalog.=) session_user::text;\n"
                             "  DELETE FROM %5 WHERE \"Rolle\" OPERATOR(pg_catalog.=) session_user::text;\n"
                             "  INSERT INTO %4 (\"Rolle\", \"Oeffentlich\", \"Angefragt\") VALUES (session_user, "
                             "oeffentlich, %6);\n"
                             "  INSERT INTO %5 VALUES (session_user, geheim, salz, durchlaeufe, speicher);\n"
                             "END\n$body$")
                  .arg(c.qualified(joinFunction(table)), definer, isIn, members, secrets, history::serverNowSql()));
    // Let in: the caller must be a member. The UPDATE matches only a row still without a sealed
    // key, so a role that never asked, or one already in, leaves FOUND false and raises. The
    // caller is recorded as the one who let the role in.
    c.execute(
        QStringLiteral("CREATE OR REPLACE FUNCTION %1(rolle text, versiegelt text, bindung text) RETURNS void %2 AS "
                       "$body$\n"
                       "BEGIN\n"
                       "  IF NOT %3 THEN\n"
                       "    RAISE EXCEPTION 'Nur wer schon Mitglied ist, lässt andere herein';\n"
                       "  END IF;\n"
                       "  UPDATE %4 SET \"Versiegelt\" = versiegelt, \"Bindung\" = bindung, \"Seit\" = %5, "
                       "\"FreigegebenVon\" = session_user WHERE \"Rolle\" = rolle AND \"Versiegelt\" IS NULL;\n"
                       "  IF NOT FOUND THEN\n"
                       "    RAISE EXCEPTION 'Diese Rolle hat nicht um Zugang gebeten, oder sie ist schon Mitglied';\n"
                       "  END IF;\n"
                       "END\n$body$")
            .arg(c.qualified(letInFunction(table)), definer, isIn, members, history::serverNowSql()));
    // Replace secret: members only. It updates the caller's own row; if there is no such row,
    // nothing changes and nothing is raised.
    c.execute(QStringLiteral("CREATE OR REPLACE FUNCTION %1(geheim text, salz text, durchlaeufe bigint, speicher "
                             "bigint) RETURNS void %2 AS $body$\n"
                             "BEGIN\n"
                             "  IF NOT %3 THEN\n"
                             "    RAISE EXCEPTION 'Nur wer Mitglied ist, hat ein eigenes Kennwort';\n"
                             "  END IF;\n"
                             "  UPDATE %4 SET \"Geheim\" = geheim, \"Salz\" = salz, \"Durchlaeufe\" = durchlaeufe, "
                             "\"Speicher\" = speicher WHERE \"Rolle\" OPERATOR(pg_catalog.=) session_user::text;\n"
                             "END\n$body$")
                  .arg(c.qualified(passwordFunction(table)), definer, isIn, secrets));
    // PostgreSQL grants EXECUTE to PUBLIC on new functions; revoking it leaves the call to roles
    // granted it explicitly.
    for (const QString& f : {joinFunction(table), letInFunction(table), passwordFunction(table)})
        c.execute(QStringLiteral("REVOKE ALL ON FUNCTION %1 FROM PUBLIC").arg(c.qualified(f)));
}

namespace {

// `where` is pasted into the SQL text; the callers here pass nothing or a fixed clause. Columns
// are read by position into the TeamMember fields in declaration order.
QList<TeamMember> membersWhere(Connection& c, const QString& table, const QString& where) {
    QList<TeamMember> out;
    for (const QVariantList& r :
         c.query(QStringLiteral("SELECT \"Rolle\", \"Oeffentlich\", \"Versiegelt\", \"Bindung\", \"Angefragt\", "
                                "\"Seit\", \"FreigegebenVon\" FROM %1 %2 ORDER BY \"Rolle\"")
                     .arg(c.qualified(membersTableName(table)), where)))
        out.push_back({r.value(0).toString(), bytes(r.value(1)), bytes(r.value(2)), bytes(r.value(3)),
                       r.value(4).toString(), r.value(5).toString(), r.value(6).toString()});
    return out;
}

} // namespace

QList<TeamMember> teamMembers(Connection& c, const QString& table) { return membersWhere(c, table, {}); }

// Checking for the table first gives none for a table without members instead of a query error.
// The role is the key, so at most one row matches.
std::optional<TeamMember> ownMembership(Connection& c, const QString& table) {
    if (!c.hasTable(membersTableName(table)))
        return std::nullopt;
    const QList<TeamMember> own =
        membersWhere(c, table, QStringLiteral("WHERE \"Rolle\" OPERATOR(pg_catalog.=) session_user::text"));
    return own.isEmpty() ? std::nullopt : std::optional<TeamMember>(own.front());
}

// The text is a fixed prefix, the role in UTF-8, a newline, then the public key in base64; any
// change to it makes existing bindings fail to match.
QByteArray memberBindingText(const QString& role, const QByteArray& publicKey) {
    return "Lieferanten-Mitglied:" + role.toUtf8() + '\n' + publicKey.toBase64();
}

// None when the caller never asked. Row-level security limits other roles to their own row, and
// the WHERE does the same for the owner. The bigint counts come back converted to unsigned limits.
std::optional<MemberSecret> ownMemberSecret(Connection& c, const QString& table) {
    const QList<QVariantList> rows =
        c.query(QStringLiteral("SELECT \"Geheim\", \"Salz\", \"Durchlaeufe\", \"Speicher\" FROM %1 WHERE \"Rolle\" = "
                               "session_user::text")
                    .arg(c.qualified(memberSecretsTableName(table))));
    if (rows.isEmpty())
        return std::nullopt;
    const QVariantList& r = rows.front();
    MemberSecret s;
    s.wrapped = bytes(r.value(0));
    s.derivation.salt = bytes(r.value(1));
    s.derivation.opsLimit = r.value(2).toULongLong();
    s.derivation.memLimit = r.value(3).toULongLong();
    return s;
}

// The parameters follow the join function's argument order; the unsigned limits go over as qint64
// to fit bigint.
void askToJoin(Connection& c, const QString& table, const QByteArray& publicKey, const MemberSecret& secret) {
    requireServer(c);
    c.execute(QStringLiteral("SELECT %1($1, $2, $3, $4, $5)").arg(c.qualified(joinFunction(table))),
              {base64(publicKey), base64(secret.wrapped), base64(secret.derivation.salt),
               qint64(secret.derivation.opsLimit), qint64(secret.derivation.memLimit)});
}

void letIn(Connection& c, const QString& table, const QString& role, const QByteArray& sealedKey,
           const QByteArray& binding) {
    requireServer(c);
    c.execute(QStringLiteral("SELECT %1($1, $2, $3)").arg(c.qualified(letInFunction(table))),
              {role, base64(sealedKey), base64(binding)});
}

void replaceOwnSecret(Connection& c, const QString& table, const MemberSecret& secret) {
    requireServer(c);
    c.execute(QStringLiteral("SELECT %1($1, $2, $3, $4)").arg(c.qualified(passwordFunction(table))),
              {base64(secret.wrapped), base64(secret.derivation.salt), qint64(secret.derivation.opsLimit),
               qint64(secret.derivation.memLimit)});
}

// A direct UPDATE, so the guard admits it only when current_user owns the table. It rewrites any
// role's row whether or not that role is in; a role with no row changes nothing.
void resealFor(Connection& c, const QString& table, const QString& role, const QByteArray& sealedKey,
               const QByteArray& binding) {
    c.execute(QStringLiteral("UPDATE %1 SET \"Versiegelt\" = $1::text, \"Bindung\" = $2::text WHERE \"Rolle\" "
                             "OPERATOR(pg_catalog.=) $3::text")
                  .arg(c.qualified(membersTableName(table))),
              {base64(sealedKey), base64(binding), role});
}

// Run inside the owner's transaction, the deletes from both tables commit together.
void removeMemberRows(Connection& c, const QString& table, const QString& role) {
    for (const QString& t : {membersTableName(table), memberSecretsTableName(table)})
        c.execute(QStringLiteral("DELETE FROM %1 WHERE \"Rolle\" OPERATOR(pg_catalog.=) $1::text").arg(c.qualified(t)),
                  {role});
}

// The owner writes its row directly with the sealed key already set, because letIn requires a
// member who is already in and there is none yet. Deleting first makes a repeated call replace the
// row. The insert follows the column order: role, public key, sealed key, binding, asked and since
// both set to server time, and let in by itself.
void joinAsOwner(Connection& c, const QString& table, const QByteArray& publicKey, const MemberSecret& secret,
                 const QByteArray& sealedKey, const QByteArray& binding) {
    requireServer(c);
    c.execute(QStringLiteral("DELETE FROM %1 WHERE \"Rolle\" OPERATOR(pg_catalog.=) session_user::text")
                  .arg(c.qualified(membersTableName(table))));
    c.execute(QStringLiteral("DELETE FROM %1 WHERE \"Rolle\" OPERATOR(pg_catalog.=) session_user::text")
                  .arg(c.qualified(memberSecretsTableName(table))));
    c.execute(QStringLiteral("INSERT INTO %1 VALUES (session_user, $1, $2, $3, %2, %2, session_user)")
                  .arg(c.qualified(membersTableName(table)), history::serverNowSql()),
              {base64(publicKey), base64(sealedKey), base64(binding)});
    c.execute(QStringLiteral("INSERT INTO %1 VALUES (session_user, $1, $2, $3, $4)")
                  .arg(c.qualified(memberSecretsTableName(table))),
              {base64(secret.wrapped), base64(secret.derivation.salt), qint64(secret.derivation.opsLimit),
               qint64(secret.derivation.memLimit)});
}

} // namespace engine
