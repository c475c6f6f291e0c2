/*
 * Sets up the archive server: PrepareServer brings the schema up to date, and then one transaction
 * makes the missing group roles, runs the grant statements, and uses has_*_privilege to check that
 * each role holds what it must and lacks what it must not. RightsOf is the shared checker, and
 * CheckMaySend also uses it to test the current login. SetUpArchiveServer wraps one setup in its
 * own uniquely named connection. FleetSetupText turns the report into the shown message, stopping
 * at the step that failed.
 */
#include "archive/FleetServerSetup.h"

#include <QSqlError>
#include <QSqlQuery>
#include <QUuid>
#include <QVariant>

#include "archive/ArchiveMigration.h"
#include "archive/ArchiveSchemaSteps.h"
#include "archive/ArchiveServerSchema.h"
#include "archive/FleetSetupTexts.h"
#include "archive/ServerTransaction.h"

namespace {

// The question has_*_privilege is asked for a right, with the role and the
// object bound.
QString PrivilegeQuestion(const FleetRight& right) {
    // The placeholders run in this order: role, then object (table and column separately for a
    // column), then privilege; RightsOf binds them in that order. The database form asks about
    // current_database(), so it has no object placeholder.
    switch (right.Kind) {
        case FleetRight::On::Table:
            return QStringLiteral("SELECT has_table_privilege(CAST(? AS name), ?, ?)");
        case FleetRight::On::Column:
            return QStringLiteral("SELECT has_column_privilege(CAST(? AS name), ?, ?, ?)");
        case FleetRight::On::Function:
            return QStringLiteral("SELECT has_function_privilege(CAST(? AS name), ?, ?)");
        case FleetRight::On::Database:
            return QStringLiteral(
                "SELECT has_database_privilege(CAST(? AS name), current_database(), ?)");
    }
    return {};
}

// A right as SQL names it: "INSERT ON records", "UPDATE (values_at) ON devices".
std::string RightName(const FleetRight& right) {
    const std::string privilege = right.Privilege;
    switch (right.Kind) {
        case FleetRight::On::Column: {
            const std::string object = right.Object;
            const size_t dot = object.find('.');
            // For example, "devices.values_at" with UPDATE gives "UPDATE (values_at) ON devices".
            return privilege + " (" + object.substr(dot + 1) + ") ON " + object.substr(0, dot);
        }
        case FleetRight::On::Database:
            return privilege + " ON DATABASE";
        case FleetRight::On::Function:
            return privilege + " ON FUNCTION " + right.Object;
        case FleetRight::On::Table:
            break;
    }
    // Tables and any other case end here, e.g. "INSERT ON records".
    return privilege + " ON " + right.Object;
}

std::string Joined(const std::vector<std::string>& parts) {
    std::string text;
    // Parts are joined with ", "; an empty list gives an empty string.
    for (const std::string& p : parts) text += (text.empty() ? "" : ", ") + p;
    return text;
}

// Makes the group roles that are missing. Throws.
void MakeRoles(QSqlDatabase& server, FleetSetupReport& report) {
    for (const char* role : FleetRoles()) {
        QSqlQuery q(server);
        q.prepare("SELECT count(*) FROM pg_roles WHERE rolname = ?");
        q.addBindValue(QString::fromLatin1(role));
        if (!q.exec() || !q.next()) ThrowServerFailure(q);
        // An existing role is only reported and is left as it is; MakeRoleStatement runs only for
        // a missing one.
        if (q.value(0).toInt() > 0) {
            report.RolesThere.push_back(role);
            continue;
        }
        ServerExec(server, MakeRoleStatement(role));
        report.RolesMade.push_back(role);
    }
}

// Gives every role its rights and checks that the server gave them: a GRANT
// on a table the login does not own only warns. Throws.
void GiveRights(QSqlDatabase& server) {
    QSqlQuery names(server);
    // The names are quoted as identifiers, as GrantStatements expects for %SCHEMA and %DATABASE.
    if (!names.exec("SELECT quote_ident(current_schema()), quote_ident(current_database())") ||
        !names.next())
        ThrowServerFailure(names);
    const QString schema = names.value(0).toString();
    const QString database = names.value(1).toString();
    for (QString statement : GrantStatements()) {
        statement.replace(QLatin1String("%SCHEMA"), schema);
        statement.replace(QLatin1String("%DATABASE"), database);
        ServerExec(server, statement);
    }
    // The checks cover the sender's needed rights, the sender's forbidden rights, SELECT on three
    // tables for reader and admin, and DELETE on records for admin.
    std::vector<std::string> wrong;
    for (const std::string& right : RightsOf(server, SenderRights(), kSenderRole, false))
        wrong.push_back(std::string(kSenderRole) + ": " + right);
    for (const std::string& right : RightsOf(server, SenderForbidden(), kSenderRole, true))
        wrong.push_back(std::string(kSenderRole) + ": " + right);
    const std::vector<FleetRight> reading{{FleetRight::On::Table, "records", "SELECT"},
                                          {FleetRight::On::Table, "devices", "SELECT"},
                                          {FleetRight::On::Table, "sources", "SELECT"}};
    for (const char* role : {kReaderRole, kAdminRole})
        for (const std::string& right : RightsOf(server, reading, role, false))
            wrong.push_back(std::string(role) + ": " + right);
    for (const std::string& right :
         RightsOf(server, {{FleetRight::On::Table, "records", "DELETE"}}, kAdminRole, false))
        wrong.push_back(std::string(kAdminRole) + ": " + right);
    // Every mismatch is listed as "role: right". Throwing here ends the setup transaction with
    // RefusedData.
    if (!wrong.empty()) throw ServerStatementFailed{{ServerFailure::RefusedData, Joined(wrong)}};
}

}  // namespace

// Returns the SQL names of the rights whose answer equals held. With held false these are the
// rights missing; with held true they are the rights present that must not be. An empty role asks
// about current_user.
std::vector<std::string> RightsOf(QSqlDatabase& server, const std::vector<FleetRight>& rights,
                                  const std::string& role, bool held) {
    std::vector<std::string> found;
    for (const FleetRight& right : rights) {
        QSqlQuery q(server);
        // For an empty role, current_user replaces the role placeholder, so the role bind below is
        // skipped as well.
        if (!q.prepare(role.empty() ? PrivilegeQuestion(right).replace(
                                          QLatin1String("CAST(? AS name)"), "current_user")
                                    : PrivilegeQuestion(right)))
            ThrowServerFailure(q);
        if (!role.empty()) q.addBindValue(QString::fromStdString(role));
        if (right.Kind == FleetRight::On::Column) {
            const QString object = QString::fromLatin1(right.Object);
            q.addBindValue(object.section('.', 0, 0));
            q.addBindValue(object.section('.', 1));
        } else if (right.Kind != FleetRight::On::Database) {
            q.addBindValue(QString::fromLatin1(right.Object));
        }
        q.addBindValue(QString::fromLatin1(right.Privilege));
        if (!q.exec() || !q.next()) ThrowServerFailure(q);
        // For example, with held false and the sender lacking INSERT on records, "INSERT ON
        // records" is added.
        if (q.value(0).toBool() == held) found.push_back(RightName(right));
    }
    return found;
}

ServerProblem CheckMaySend(QSqlDatabase& server) {
    std::vector<std::string> lacking;
    // An empty role checks the login this connection uses.
    const ServerProblem problem =
        InServerTransaction(server, [&] { lacking = RightsOf(server, SenderRights(), {}, false); });
    // A failed query is reported before any missing rights; missing rights come back as MayNotSend
    // with their list.
    if (problem) return problem;
    if (!lacking.empty()) return {ServerFailure::MayNotSend, Joined(lacking)};
    return {};
}

FleetSetupReport SetUpFleetServer(QSqlDatabase& server) {
    FleetSetupReport report;
    QSqlError error;
    const std::optional<int> version = SchemaVersion(server, kServerSchema.VersionTable, error);
    if (!version) {
        report.Problem = ClassifyServerError(error, true);
        return report;
    }
    report.VersionBefore = *version;
    std::string serverId;
    report.Problem = PrepareServer(server, &serverId);
    if (report.Problem) return report;
    // VersionAfter never falls below the version found, so a server with a newer schema keeps its
    // number.
    report.VersionAfter = std::max(*version, kArchiveServerSchemaVersion);

    // step moves to Rights just before GiveRights, so a failure is attributed to the step that was
    // running.
    FleetSetupReport::Step step = FleetSetupReport::Step::Roles;
    report.Problem = InServerTransaction(server, [&] {
        MakeRoles(server, report);
        step = FleetSetupReport::Step::Rights;
        GiveRights(server);
    });
    if (report.Problem) {
        // The transaction made nothing: not even the roles.
        report.FailedAt = step;
        report.RolesMade.clear();
        report.RolesThere.clear();
    }
    return report;
}

FleetSetupReport SetUpArchiveServer(const ArchiveServerAddress& address) {
    FleetSetupReport report;
    // A unique name keeps this setup from sharing a Qt connection. The inner block ends before
    // removeDatabase, which Qt expects once no QSqlDatabase for that name is still in use.
    const QString connection = "brev-setup-" + QUuid::createUuid().toString(QUuid::WithoutBraces);
    {
        report.Problem = OpenArchiveServer(address, connection);
        if (!report.Problem) {
            QSqlDatabase server = QSqlDatabase::database(connection, false);
            report = SetUpFleetServer(server);
            server.close();
        }
    }
    QSqlDatabase::removeDatabase(connection);
    return report;
}

std::string FleetSetupText(const TextTable& texts, const ArchiveServerAddress& address,
                           const FleetSetupReport& report) {
    const std::string shown = address.Shown();
    // A failure before the roles step shows only the server problem, without a layout line.
    if (report.Problem && report.FailedAt == FleetSetupReport::Step::Layout)
        return ServerProblemText(texts, address, report.Problem);
    std::string text;
    const std::string after = std::to_string(report.VersionAfter);
    // A version of 0 before reads as a new layout. For example, before 3 and after 5 gives the
    // migrated text with both numbers.
    if (report.VersionBefore == 0)
        text = FillFormat(Text(texts, kFleetSetupLayoutMade), {shown, after});
    else if (report.VersionBefore < report.VersionAfter)
        text = FillFormat(Text(texts, kFleetSetupLayoutMigrated),
                          {shown, std::to_string(report.VersionBefore), after});
    else
        text = FillFormat(Text(texts, kFleetSetupLayoutCurrent), {shown, after});
    // After a roles failure the rights were never given, so the text stops there.
    if (report.Problem && report.FailedAt == FleetSetupReport::Step::Roles)
        return text + "\n" +
               FillFormat(Text(texts, kFleetSetupMayNotMakeRoles), {shown, report.Problem.Detail});
    if (!report.RolesMade.empty())
        text += "\n" + FillFormat(Text(texts, kFleetSetupRolesMade), {Joined(report.RolesMade)});
    if (!report.RolesThere.empty())
        text += "\n" + FillFormat(Text(texts, kFleetSetupRolesThere), {Joined(report.RolesThere)});
    // Any problem still left here comes from the rights step, after the role lines.
    if (report.Problem)
        return text + "\n" +
               FillFormat(Text(texts, kFleetSetupRightsNotGiven), {shown, report.Problem.Detail});
    text += "\n" +
            FillFormat(Text(texts, kFleetSetupRightsGiven), {kSenderRole, kReaderRole, kAdminRole});
    text += "\n" + Text(texts, kFleetSetupLoginHint);
    // Sample logins, one per role, each printed as a CREATE ROLE statement that makes it a member
    // of that role.
    for (const auto& [login, role] :
         {std::pair{"pc_depot1", kSenderRole}, std::pair{"auditor1", kReaderRole},
          std::pair{"fleet_admin1", kAdminRole}})
        text += std::string("\n  CREATE ROLE ") + login +
                " LOGIN PASSWORD '\xE2\x80\xA6' IN ROLE " + role + ";";
    return text;
}
