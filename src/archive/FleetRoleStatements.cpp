#include "archive/FleetRoleStatements.h"

namespace {

// The columns a send brings up to date when a device's values are newer
// (INSERT ... ON CONFLICT DO UPDATE needs UPDATE on those only): never its
// serial, its id, or whether it is hidden.
constexpr const char* kDeviceUpdatedColumns =
    "model, sensor_serial, sw_version, hw_version, cal_year, cal_month, cal_day, cal_cycle,"
    " language, unit, values_at";

}  // namespace

const std::vector<const char*>& FleetRoles() {
    static const std::vector<const char*> roles{kSenderRole, kReaderRole, kAdminRole};
    return roles;
}

QString MakeRoleStatement(const char* role) {
    return QStringLiteral("CREATE ROLE %1 NOLOGIN").arg(QLatin1String(role));
}

QStringList GrantStatements() {
    return {
        // What an earlier run (or a hand) gave goes first, so that a role holds
        // exactly what is given below.
        "REVOKE ALL ON ALL TABLES IN SCHEMA %SCHEMA FROM brevalon_sender, brevalon_reader",
        "REVOKE ALL ON ALL SEQUENCES IN SCHEMA %SCHEMA FROM brevalon_sender, brevalon_reader",
        // A function runs for PUBLIC unless taken back; this one makes tables
        // with the owner's rights.
        "REVOKE ALL ON FUNCTION fleet_add_months(BIGINT[]) FROM PUBLIC, brevalon_reader",
        "GRANT CONNECT, TEMPORARY ON DATABASE %DATABASE TO brevalon_sender, brevalon_admin",
        "GRANT CONNECT ON DATABASE %DATABASE TO brevalon_reader",
        "GRANT USAGE ON SCHEMA %SCHEMA TO brevalon_sender, brevalon_reader, brevalon_admin",

        "GRANT SELECT ON ALL TABLES IN SCHEMA %SCHEMA TO brevalon_sender, brevalon_reader",
        "GRANT INSERT ON devices, sources, records, record_conflicts,"
        " update_history TO brevalon_sender",
        "GRANT EXECUTE ON FUNCTION fleet_count_send(BIGINT, BIGINT, BIGINT, BIGINT, BIGINT,"
        " BIGINT) TO brevalon_sender, brevalon_admin",
        "REVOKE ALL ON FUNCTION fleet_count_send(BIGINT, BIGINT, BIGINT, BIGINT, BIGINT, BIGINT)"
        " FROM brevalon_reader",
        QStringLiteral("GRANT UPDATE (%1) ON devices TO brevalon_sender")
            .arg(QLatin1String(kDeviceUpdatedColumns)),
        "GRANT USAGE ON ALL SEQUENCES IN SCHEMA %SCHEMA TO brevalon_sender",
        "GRANT EXECUTE ON FUNCTION fleet_add_months(BIGINT[]) TO brevalon_sender, brevalon_admin",
        "REVOKE ALL ON FUNCTION fleet_drop_month(TEXT) FROM PUBLIC, brevalon_sender,"
        " brevalon_reader",
        "GRANT EXECUTE ON FUNCTION fleet_drop_month(TEXT) TO brevalon_admin",

        "GRANT ALL ON ALL TABLES IN SCHEMA %SCHEMA TO brevalon_admin",
        "GRANT ALL ON ALL SEQUENCES IN SCHEMA %SCHEMA TO brevalon_admin",

        // Tables the owner makes later (a month's partition) can be read
        // directly too.
        "ALTER DEFAULT PRIVILEGES IN SCHEMA %SCHEMA GRANT SELECT ON TABLES TO brevalon_sender,"
        " brevalon_reader",
        "ALTER DEFAULT PRIVILEGES IN SCHEMA %SCHEMA GRANT ALL ON TABLES TO brevalon_admin",
    };
}

const std::vector<FleetRight>& SenderRights() {
    using On = FleetRight::On;
    static const std::vector<FleetRight> rights{
        {On::Table, "devices", "INSERT"},
        {On::Column, "devices.values_at", "UPDATE"},
        {On::Table, "sources", "SELECT"},
        {On::Table, "sources", "INSERT"},
        {On::Table, "records", "SELECT"},
        {On::Table, "records", "INSERT"},
        {On::Table, "record_conflicts", "INSERT"},
        {On::Function, "fleet_count_send(bigint,bigint,bigint,bigint,bigint,bigint)", "EXECUTE"},
        {On::Table, "update_history", "INSERT"},
        {On::Function, "fleet_add_months(bigint[])", "EXECUTE"},
        {On::Database, nullptr, "TEMPORARY"},
    };
    return rights;
}

const std::vector<FleetRight>& SenderForbidden() {
    using On = FleetRight::On;
    static const std::vector<FleetRight> rights{
        {On::Table, "records", "UPDATE"},          {On::Table, "records", "DELETE"},
        {On::Table, "records", "TRUNCATE"},        {On::Table, "sources", "UPDATE"},
        {On::Table, "sources", "DELETE"},          {On::Table, "record_conflicts", "UPDATE"},
        {On::Table, "record_conflicts", "DELETE"}, {On::Column, "devices.serial", "UPDATE"},
        {On::Table, "device_summary", "UPDATE"},   {On::Table, "device_summary", "DELETE"},
    };
    return rights;
}
