#pragma once
// Setting up the archive server, once, by its owner: the archive's layout made
// or brought to this program's version, the three group roles made when
// missing (FleetRoleStatements.h), and each given exactly its rights. Running
// it again changes nothing that is right already, and mends what is not.
// Also the check a send makes first: whether its login holds a sender's
// rights.

#include <QSqlDatabase>
#include <string>
#include <vector>

#include "archive/ArchiveServerAddress.h"
#include "archive/ArchiveServerConnection.h"
#include "archive/FleetRoleStatements.h"
#include "core/TextTable.h"

struct FleetSetupReport {
    enum class Step { Layout, Roles, Rights };
    int VersionBefore = 0;                // the layout's version found (0: none)
    int VersionAfter = 0;                 // and after setting up
    std::vector<std::string> RolesMade;   // group roles that were missing
    std::vector<std::string> RolesThere;  // and those that were there
    ServerProblem Problem;                // what stopped it
    Step FailedAt = Step::Layout;         // the step that stopped, with Problem

    bool Ok() const { return !Problem; }
};

// Sets up the archive server at the address (a connection of its own).
FleetSetupReport SetUpArchiveServer(const ArchiveServerAddress& address);

// The same on an open connection.
FleetSetupReport SetUpFleetServer(QSqlDatabase& server);

// The rights of the list that a role (empty: this login) does not hold, or
// with held, those it does hold; as "INSERT on records". Throws
// ServerStatementFailed when the server cannot say.
std::vector<std::string> RightsOf(QSqlDatabase& server, const std::vector<FleetRight>& rights,
                                  const std::string& role, bool held);

// Whether this login may send: nothing, or ServerFailure::MayNotSend with the
// rights it lacks.
ServerProblem CheckMaySend(QSqlDatabase& server);

// What was done, and the SQL lines that give a PC its own login.
std::string FleetSetupText(const TextTable& texts, const ArchiveServerAddress& address,
                           const FleetSetupReport& report);
