#pragma once
// The group roles of the archive server and the rights each holds, apart from
// the code that gives them (FleetServerSetup.h). A PC's own login is made a
// member of one of them by the server's owner:
//
//   brevalon_sender  reads everything; adds devices, downloads, records,
//                    conflicts and programming runs; keeps the per-device
//                    summary and a device's latest values up to date; adds a
//                    month's partition through fleet_add_months. It may
//                    neither change nor delete a record, a download or a
//                    conflict: the server refuses it.
//   brevalon_reader  reads only (auditors, reports).
//   brevalon_admin   everything on the archive's tables: retention, conflicts.
//
// Rights on the partitioned records table cover every partition read or
// written through it, also those made later.

#include <QStringList>
#include <vector>

inline constexpr const char* kSenderRole = "brevalon_sender";
inline constexpr const char* kReaderRole = "brevalon_reader";
inline constexpr const char* kAdminRole = "brevalon_admin";

// The three group roles, in the order above.
const std::vector<const char*>& FleetRoles();

// The statement that makes a group role that is missing (it cannot log in).
QString MakeRoleStatement(const char* role);

// The statements that give every role exactly its rights, whatever it held
// before; %SCHEMA and %DATABASE stand for the archive's schema and database,
// quoted as identifiers. Run by the owner of the archive's tables.
QStringList GrantStatements();

// One right a role must hold: what has_table_privilege, has_column_privilege,
// has_function_privilege or has_database_privilege is asked.
struct FleetRight {
    enum class On { Table, Column, Function, Database } Kind;
    const char* Object;  // table, "table.column", function, or nullptr: this database
    const char* Privilege;
};
// Every right a sender needs to send a download.
const std::vector<FleetRight>& SenderRights();
// Rights a sender must not hold.
const std::vector<FleetRight>& SenderForbidden();
