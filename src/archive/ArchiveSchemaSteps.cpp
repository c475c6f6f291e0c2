/*
 * Holds the statements that build each database layout one version step at a time, and binds them
 * into three SchemaSteps: the local archive, the local send-tracking tables, and the PostgreSQL
 * fleet server. Each step function returns the statements that take version n to n + 1, and an
 * empty list for any step it does not know. Local archive statements are written with %ID, %BYTES
 * and %KEYED and rewritten into the connection's dialect by InDialect, so one text serves both
 * SQLite and PostgreSQL. The server layout is written for PostgreSQL only. ServerTables,
 * ServerIndexes and ServerFunctions list the names that layout creates.
 */
#include "archive/ArchiveSchemaSteps.h"

#include "archive/ArchiveSchema.h"

namespace {

// The statements of one version step; %ID, %BYTES and %KEYED are the dialect's
// words.
QStringList VersionOneStatements() {
    // devices is unique by serial; records is unique by (device_id, taken, counter), which is how
    // a test met again is recognised as the same one. The raw columns of records are nullable
    // because records read from a file have none, while the shown cells are always required.
    return {
        "CREATE TABLE devices ("
        " id %ID,"
        " serial %BYTES NOT NULL UNIQUE,"
        " model %BYTES NOT NULL,"
        " sensor_serial %BYTES NOT NULL,"
        " sw_version %BYTES NOT NULL,"
        " hw_version %BYTES NOT NULL,"
        " cal_year INTEGER NOT NULL, cal_month INTEGER NOT NULL, cal_day INTEGER NOT NULL,"
        " cal_cycle INTEGER NOT NULL,"
        " language INTEGER, unit INTEGER,"
        " values_at BIGINT NOT NULL,"
        " hidden INTEGER NOT NULL DEFAULT 0)",
        "CREATE TABLE sources ("
        " id %ID,"
        " device_id BIGINT NOT NULL REFERENCES devices(id),"
        " kind INTEGER NOT NULL,"
        " archived_at BIGINT NOT NULL,"
        " pc_name TEXT NOT NULL,"
        " user_account TEXT NOT NULL,"
        " complete INTEGER NOT NULL,"
        " record_count INTEGER NOT NULL,"
        " device_total INTEGER NOT NULL,"
        " new_records INTEGER NOT NULL,"
        " duplicates INTEGER NOT NULL,"
        " content_sha256 TEXT NOT NULL,"
        " file_name %BYTES,"
        " model %BYTES NOT NULL, serial %BYTES NOT NULL, sensor_serial %BYTES NOT NULL,"
        " sw_version %BYTES NOT NULL, hw_version %BYTES NOT NULL,"
        " cal_year INTEGER NOT NULL, cal_month INTEGER NOT NULL, cal_day INTEGER NOT NULL,"
        " cal_cycle INTEGER NOT NULL, language INTEGER, unit INTEGER)",
        "CREATE INDEX sources_device ON sources (device_id, archived_at)",
        "CREATE INDEX sources_content ON sources (content_sha256)",
        "CREATE TABLE records ("
        " id %ID,"
        " device_id BIGINT NOT NULL REFERENCES devices(id),"
        " source_id BIGINT NOT NULL REFERENCES sources(id),"
        " source_row INTEGER NOT NULL,"
        " counter INTEGER NOT NULL,"
        " taken BIGINT NOT NULL,"
        " rec_year INTEGER NOT NULL, rec_month INTEGER NOT NULL, rec_day INTEGER NOT NULL,"
        " rec_hour INTEGER NOT NULL, rec_minute INTEGER NOT NULL, rec_second INTEGER NOT NULL,"
        " mode_byte INTEGER, reading INTEGER, second_reading INTEGER,"
        " temperature INTEGER, slope INTEGER,"
        " test_mode INTEGER, unit INTEGER, alcohol INTEGER,"
        " free_text %BYTES,"
        " shown_mode %BYTES NOT NULL, shown_result %BYTES NOT NULL,"
        " shown_date %BYTES NOT NULL, shown_time %BYTES NOT NULL,"
        " UNIQUE (device_id, taken, counter))",
        "CREATE INDEX records_taken ON records (taken, id)",
        "CREATE INDEX records_counter ON records (counter, id)",
        "CREATE INDEX records_reading ON records (reading, id)",
        "CREATE INDEX records_source ON records (source_id)",
        "CREATE TABLE archive_log ("
        " id %ID,"
        " done_at BIGINT NOT NULL,"
        " pc_name TEXT NOT NULL,"
        " user_account TEXT NOT NULL,"
        " action TEXT NOT NULL,"
        " device_serial %BYTES,"
        " before_taken BIGINT,"
        " records_deleted INTEGER NOT NULL)",
    };
}

// Version 2: every programming run of a device, kept against its serial.
QStringList UpdateHistoryStatements() {
    // Each programming run is kept against the device's serial as bytes, with no reference to
    // devices, so a run is kept even when the device has no archived records.
    return {
        "CREATE TABLE update_history ("
        " id %ID,"
        " device_serial %BYTES NOT NULL,"
        " device_number TEXT NOT NULL,"
        " model TEXT NOT NULL,"
        " started_at BIGINT NOT NULL,"
        " from_version TEXT NOT NULL,"
        " to_version TEXT NOT NULL,"
        " code_file TEXT NOT NULL,"
        " code_sha256 TEXT NOT NULL,"
        " outcome TEXT NOT NULL,"
        " failed_step TEXT NOT NULL,"
        " pc_name TEXT NOT NULL,"
        " user_account TEXT NOT NULL)",
        "CREATE INDEX update_history_device ON update_history (device_serial, started_at)",
    };
}

// Version 3: which records each source held, in its order. A record met again
// by a later download is not stored twice, so records.source_id names only the
// first; this table names every download that gave it (twice, when a download
// gave it twice). Archives of version 2 hold each record's first source only,
// and that is what they learn; source_records_from names the first source
// whose rows are all known.
QStringList SourceRecordsStatements() {
    // The copy gives every record already archived one row, under its first source and row, since
    // that is all an older archive knows. source_records_from is then set to one past the highest
    // source id, or to 1 when there are no sources. For example, with sources 1 to 40, sources
    // from 41 onward have all their rows listed. Deleting a record removes its source_records rows
    // through ON DELETE CASCADE.
    return {
        "CREATE TABLE source_records ("
        " source_id BIGINT NOT NULL REFERENCES sources(id),"
        " source_row INTEGER NOT NULL,"
        " record_id BIGINT NOT NULL REFERENCES records(id) ON DELETE CASCADE,"
        " PRIMARY KEY (source_id, source_row))%KEYED",
        "CREATE INDEX source_records_record ON source_records (record_id)",
        "INSERT INTO source_records (source_id, source_row, record_id)"
        " SELECT source_id, source_row, id FROM records",
        "CREATE TABLE source_records_from (first_source BIGINT NOT NULL)",
        "INSERT INTO source_records_from (first_source) SELECT COALESCE(max(id), 0) + 1"
        " FROM sources",
    };
}

// Steps[n] brings version n to n + 1.
QStringList StepStatements(int fromVersion) {
    // The index is the version a database is at now: 0 means an empty database, so its step
    // creates version 1. Any version beyond 2 gets no statements.
    switch (fromVersion) {
        case 0:
            return VersionOneStatements();
        case 1:
            return UpdateHistoryStatements();
        case 2:
            return SourceRecordsStatements();
        default:
            return {};
    }
}

QString InDialect(QString statement, const ArchiveDialectWords& words) {
    // Each placeholder is replaced wherever it occurs, and no placeholder is part of another, so
    // the order of replacement does not change the result.
    statement.replace("%ID", words.IdColumn);
    statement.replace("%BYTES", words.Bytes);
    statement.replace("%KEYED", words.KeyedTable);
    return statement;
}

QStringList LocalArchiveStep(int fromVersion, const QSqlDatabase& db) {
    QStringList statements = StepStatements(fromVersion);
    // The dialect is read from the connection's driver, so the same step runs unchanged on SQLite
    // and on PostgreSQL.
    for (QString& s : statements) s = InDialect(s, WordsOf(DialectOf(db)));
    return statements;
}

QStringList LocalSendStep(int fromVersion, const QSqlDatabase&) {
    // Only one step exists: it creates the local archive's own id, the sent_sources pairs of
    // (server id, source) with the time each was sent, and the server addresses mapped to the
    // server ids last met there. From any other version it returns nothing.
    if (fromVersion == 0)
        return {
            "CREATE TABLE archive_identity (archive_id TEXT NOT NULL)",
            "CREATE TABLE sent_sources ("
            " server_id TEXT NOT NULL,"
            " source_id INTEGER NOT NULL REFERENCES sources(id),"
            " sent_at BIGINT NOT NULL,"
            " PRIMARY KEY (server_id, source_id))",
            "CREATE TABLE known_servers (address TEXT PRIMARY KEY, server_id TEXT NOT NULL)",
        };
    return {};
}

// The values of a test as the device gave them (NULL when read from a file)
// and as they were shown; records and record_conflicts both hold them.
#define BREV_RECORD_VALUES                                                                  \
    " rec_year INTEGER NOT NULL, rec_month INTEGER NOT NULL, rec_day INTEGER NOT NULL,"     \
    " rec_hour INTEGER NOT NULL, rec_minute INTEGER NOT NULL, rec_second INTEGER NOT NULL," \
    " mode_byte INTEGER, reading INTEGER, second_reading INTEGER,"                          \
    " temperature INTEGER, slope INTEGER,"                                                  \
    " test_mode INTEGER, unit INTEGER, alcohol INTEGER,"                                    \
    " free_text BYTEA,"                                                                     \
    " shown_mode BYTEA NOT NULL, shown_result BYTEA NOT NULL,"                              \
    " shown_date BYTEA NOT NULL, shown_time BYTEA NOT NULL,"

// The first version of the fleet server: pg_trgm is needed by the gin index on search_text, and
// gen_random_uuid() gives the server a random id once, at creation. sources is keyed by
// (device_id, id) and unique by (device_id, content_sha256), so the same content from the same
// device is stored only once. records is partitioned by ranges of taken, and its primary key
// includes taken, because PostgreSQL requires a unique key on a partitioned table to include the
// partition column. Its ids come from a separate sequence, which OWNED BY ties to the column.
// record_conflicts keeps one row for each different set of values (values_md5) met under the same
// record key.
QStringList ServerLayoutOne() {
    return {
        "CREATE EXTENSION IF NOT EXISTS pg_trgm",
        "CREATE TABLE fleet_identity (server_id TEXT NOT NULL)",
        "INSERT INTO fleet_identity (server_id) VALUES (gen_random_uuid()::text)",
        "CREATE TABLE devices ("
        " id BIGINT GENERATED BY DEFAULT AS IDENTITY PRIMARY KEY,"
        " serial BYTEA NOT NULL UNIQUE,"
        " model BYTEA NOT NULL, sensor_serial BYTEA NOT NULL,"
        " sw_version BYTEA NOT NULL, hw_version BYTEA NOT NULL,"
        " cal_year INTEGER NOT NULL, cal_month INTEGER NOT NULL, cal_day INTEGER NOT NULL,"
        " cal_cycle INTEGER NOT NULL,"
        " language INTEGER, unit INTEGER,"
        " values_at BIGINT NOT NULL,"
        " hidden INTEGER NOT NULL DEFAULT 0)",
        "CREATE TABLE sources ("
        " device_id BIGINT NOT NULL REFERENCES devices(id),"
        " id BIGINT GENERATED BY DEFAULT AS IDENTITY,"
        " kind INTEGER NOT NULL,"
        " archived_at BIGINT NOT NULL,"
        " received_at BIGINT NOT NULL,"
        " pc_name TEXT NOT NULL,"
        " site TEXT NOT NULL,"
        " user_account TEXT NOT NULL,"
        " complete INTEGER NOT NULL,"
        " record_count INTEGER NOT NULL,"
        " device_total INTEGER NOT NULL,"
        " new_records INTEGER NOT NULL,"
        " duplicates INTEGER NOT NULL,"
        " content_sha256 TEXT NOT NULL,"
        " file_name BYTEA,"
        " model BYTEA NOT NULL, serial BYTEA NOT NULL, sensor_serial BYTEA NOT NULL,"
        " sw_version BYTEA NOT NULL, hw_version BYTEA NOT NULL,"
        " cal_year INTEGER NOT NULL, cal_month INTEGER NOT NULL, cal_day INTEGER NOT NULL,"
        " cal_cycle INTEGER NOT NULL, language INTEGER, unit INTEGER,"
        " PRIMARY KEY (device_id, id),"
        " UNIQUE (device_id, content_sha256))",
        "CREATE INDEX sources_received ON sources (received_at, id)",
        "CREATE INDEX sources_site ON sources (site, pc_name)",
        "CREATE SEQUENCE records_id",
        "CREATE TABLE records ("
        " device_id BIGINT NOT NULL,"
        " taken BIGINT NOT NULL,"
        " counter INTEGER NOT NULL,"
        " id BIGINT NOT NULL DEFAULT nextval('records_id'),"
        " source_id BIGINT NOT NULL,"
        " source_row INTEGER NOT NULL," BREV_RECORD_VALUES
        " search_text TEXT,"
        " PRIMARY KEY (device_id, taken, counter))"
        " PARTITION BY RANGE (taken)",
        "ALTER SEQUENCE records_id OWNED BY records.id",
        "CREATE INDEX records_taken ON records (taken, id)",
        "CREATE INDEX records_device_taken ON records (device_id, taken, id)",
        "CREATE INDEX records_counter ON records (counter, id)",
        "CREATE INDEX records_reading ON records (reading, id)",
        "CREATE INDEX records_source ON records (device_id, source_id)",
        "CREATE INDEX records_search ON records USING gin (search_text gin_trgm_ops)",
        "CREATE TABLE record_conflicts ("
        " device_id BIGINT NOT NULL,"
        " taken BIGINT NOT NULL,"
        " counter INTEGER NOT NULL,"
        " values_md5 TEXT NOT NULL,"
        " source_id BIGINT NOT NULL,"
        " source_row INTEGER NOT NULL,"
        " received_at BIGINT NOT NULL,"
        " pc_name TEXT NOT NULL,"
        " site TEXT NOT NULL," BREV_RECORD_VALUES
        " PRIMARY KEY (device_id, taken, counter, values_md5))",
        "CREATE INDEX record_conflicts_received ON record_conflicts (received_at)",
        "CREATE TABLE device_summary ("
        " device_id BIGINT PRIMARY KEY,"
        " records BIGINT NOT NULL,"
        " first_taken BIGINT,"
        " last_taken BIGINT,"
        " last_download_at BIGINT,"
        " conflicts BIGINT NOT NULL DEFAULT 0)",
        "CREATE TABLE update_history ("
        " device_serial BYTEA NOT NULL,"
        " started_at BIGINT NOT NULL,"
        " pc_name TEXT NOT NULL,"
        " site TEXT NOT NULL,"
        " device_number TEXT NOT NULL,"
        " model TEXT NOT NULL,"
        " from_version TEXT NOT NULL,"
        " to_version TEXT NOT NULL,"
        " code_file TEXT NOT NULL,"
        " code_sha256 TEXT NOT NULL,"
        " outcome TEXT NOT NULL,"
        " failed_step TEXT NOT NULL,"
        " user_account TEXT NOT NULL,"
        " PRIMARY KEY (device_serial, started_at, pc_name))",
        "CREATE TABLE archive_log ("
        " id BIGINT GENERATED BY DEFAULT AS IDENTITY PRIMARY KEY,"
        " done_at BIGINT NOT NULL,"
        " pc_name TEXT NOT NULL,"
        " user_account TEXT NOT NULL,"
        " action TEXT NOT NULL,"
        " device_serial BYTEA,"
        " before_taken BIGINT,"
        " records_deleted INTEGER NOT NULL)",
        // The month partitions of records: a month is "taken >> 32" (year and
        // month of the packed date), its partition records_YYYY_MM. Senders
        // call this before they send the tests of a month that has none yet;
        // it runs with the rights of the layout's owner, who alone may add a
        // partition.
        "CREATE FUNCTION fleet_add_months(months BIGINT[]) RETURNS INTEGER"
        " LANGUAGE plpgsql SECURITY DEFINER SET search_path FROM CURRENT AS $$\n"
        "DECLARE m BIGINT; made INTEGER := 0; name TEXT;\n"
        "BEGIN\n"
        "  IF cardinality(months) > 24 THEN\n"
        "    RAISE EXCEPTION 'at most 24 months at a time';\n"
        "  END IF;\n"
        "  PERFORM pg_advisory_xact_lock(7162536011);\n"
        "  FOREACH m IN ARRAY months LOOP\n"
        "    name := format('records_%s_%s%s', m >> 8,\n"
        "                   CASE WHEN (m & 255) < 10 THEN '0' ELSE '' END, m & 255);\n"
        "    IF to_regclass(quote_ident(name)) IS NULL THEN\n"
        "      BEGIN\n"
        "        EXECUTE format('CREATE TABLE %I PARTITION OF records FOR VALUES FROM (%s)'\n"
        "                       ' TO (%s)', name, m << 32, (m + 1) << 32);\n"
        "        made := made + 1;\n"
        "      EXCEPTION WHEN invalid_object_definition THEN\n"
        "        NULL;  -- a partition of another name holds the month already\n"
        "      END;\n"
        "    END IF;\n"
        "  END LOOP;\n"
        "  RETURN made;\n"
        "END $$",
        // Retention drops a month's partition whole. Only the layout's owner
        // may drop a table; a login of brevalon_admin does it through this.
        "CREATE FUNCTION fleet_drop_month(month TEXT) RETURNS VOID"
        " LANGUAGE plpgsql SECURITY DEFINER SET search_path FROM CURRENT AS $$\n"
        "BEGIN\n"
        "  IF month !~ '^records_[0-9]+_[0-9][0-9]$' OR NOT EXISTS (SELECT 1 FROM pg_inherits i\n"
        "      JOIN pg_class c ON c.oid = i.inhrelid WHERE i.inhparent = 'records'::regclass\n"
        "      AND c.relname = month) THEN\n"
        "    RAISE EXCEPTION '% is not a month of the records', month;\n"
        "  END IF;\n"
        "  EXECUTE format('DROP TABLE %I', month);\n"
        "END $$",
        "REVOKE ALL ON FUNCTION fleet_drop_month(TEXT) FROM PUBLIC",
        // What a send adds to its device's line of the summary. Senders call
        // this, and may not write the summary themselves: they can add to it,
        // never lower or clear it (conflicts cannot be hidden).
        "CREATE FUNCTION fleet_count_send(device BIGINT, added BIGINT, first_taken BIGINT,"
        " last_taken BIGINT, downloaded_at BIGINT, conflicts BIGINT) RETURNS VOID"
        " LANGUAGE plpgsql SECURITY DEFINER SET search_path FROM CURRENT AS $$\n"
        "BEGIN\n"
        "  IF added < 0 OR conflicts < 0 THEN\n"
        "    RAISE EXCEPTION 'a send adds to the summary' USING ERRCODE = "
        "'insufficient_privilege';\n"
        "  END IF;\n"
        "  INSERT INTO device_summary AS d (device_id, records, first_taken, last_taken,\n"
        "      last_download_at, conflicts)\n"
        "    VALUES (device, added, first_taken, last_taken, downloaded_at, conflicts)\n"
        "    ON CONFLICT (device_id) DO UPDATE SET records = d.records + EXCLUDED.records,\n"
        "      first_taken = LEAST(d.first_taken, EXCLUDED.first_taken),\n"
        "      last_taken = GREATEST(d.last_taken, EXCLUDED.last_taken),\n"
        "      last_download_at = GREATEST(d.last_download_at, EXCLUDED.last_download_at),\n"
        "      conflicts = d.conflicts + EXCLUDED.conflicts;\n"
        "END $$",
        "REVOKE ALL ON FUNCTION fleet_count_send(BIGINT, BIGINT, BIGINT, BIGINT, BIGINT, BIGINT)"
        " FROM PUBLIC",
    };
}

#undef BREV_RECORD_VALUES

// The server has only the one layout step, from an empty database to version 1.
QStringList ServerStep(int fromVersion, const QSqlDatabase&) {
    if (fromVersion == 0) return ServerLayoutOne();
    return {};
}

}  // namespace

// Each SchemaSteps pairs the name of the table that holds the version with the target version and
// the function that gives each step's statements.
const SchemaSteps kLocalArchiveSchema{"archive_schema", kArchiveSchemaVersion, LocalArchiveStep};
const SchemaSteps kLocalSendSchema{"archive_sync_schema", kArchiveSendSchemaVersion, LocalSendStep};
const SchemaSteps kServerSchema{"fleet_schema", kArchiveServerSchemaVersion, ServerStep};

const std::vector<ServerTableLayout>& ServerTables() {
    // Listed in the same order as the shared column block of records and record_conflicts, so the
    // expected columns match those the layout creates.
    static const std::vector<const char*> recordValues{
        "rec_year",   "rec_month",    "rec_day",    "rec_hour",       "rec_minute",
        "rec_second", "mode_byte",    "reading",    "second_reading", "temperature",
        "slope",      "test_mode",    "unit",       "alcohol",        "free_text",
        "shown_mode", "shown_result", "shown_date", "shown_time"};
    // Appends the shared record columns after a table's own columns, the order in which the CREATE
    // statements list them.
    const auto with = [](std::vector<const char*> columns) {
        columns.insert(columns.end(), recordValues.begin(), recordValues.end());
        return columns;
    };
    // For every server table, its name and the columns it is expected to have, in order.
    // fleet_schema is included here even though ServerLayoutOne does not create it.
    static const std::vector<ServerTableLayout> tables{
        {"fleet_schema", {"version"}},
        {"fleet_identity", {"server_id"}},
        {"devices",
         {"id", "serial", "model", "sensor_serial", "sw_version", "hw_version", "cal_year",
          "cal_month", "cal_day", "cal_cycle", "language", "unit", "values_at", "hidden"}},
        {"sources",
         {"device_id",    "id",          "kind",          "archived_at",    "received_at",
          "pc_name",      "site",        "user_account",  "complete",       "record_count",
          "device_total", "new_records", "duplicates",    "content_sha256", "file_name",
          "model",        "serial",      "sensor_serial", "sw_version",     "hw_version",
          "cal_year",     "cal_month",   "cal_day",       "cal_cycle",      "language",
          "unit"}},
        {"records",
         with({"device_id", "taken", "counter", "id", "source_id", "source_row", "search_text"})},
        {"record_conflicts", with({"device_id", "taken", "counter", "values_md5", "source_id",
                                   "source_row", "received_at", "pc_name", "site"})},
        {"device_summary",
         {"device_id", "records", "first_taken", "last_taken", "last_download_at", "conflicts"}},
        {"update_history",
         {"device_serial", "started_at", "pc_name", "site", "device_number", "model",
          "from_version", "to_version", "code_file", "code_sha256", "outcome", "failed_step",
          "user_account"}},
        {"archive_log",
         {"id", "done_at", "pc_name", "user_account", "action", "device_serial", "before_taken",
          "records_deleted"}},
    };
    return tables;
}

const std::vector<const char*>& ServerIndexes() {
    // The names follow PostgreSQL's defaults for constraints: table_pkey for a primary key and
    // table_columns_key for a UNIQUE constraint. The other names are those of the CREATE INDEX
    // statements.
    static const std::vector<const char*> indexes{"devices_pkey",
                                                  "devices_serial_key",
                                                  "sources_pkey",
                                                  "sources_device_id_content_sha256_key",
                                                  "sources_received",
                                                  "sources_site",
                                                  "records_pkey",
                                                  "records_taken",
                                                  "records_device_taken",
                                                  "records_counter",
                                                  "records_reading",
                                                  "records_source",
                                                  "records_search",
                                                  "record_conflicts_pkey",
                                                  "record_conflicts_received",
                                                  "device_summary_pkey",
                                                  "update_history_pkey"};
    return indexes;
}

const std::vector<const char*>& ServerFunctions() {
    // Each function is named with its argument types in the form PostgreSQL uses, since functions
    // are told apart by their signature.
    static const std::vector<const char*> functions{
        "fleet_add_months(bigint[])", "fleet_drop_month(text)",
        "fleet_count_send(bigint,bigint,bigint,bigint,bigint,bigint)"};
    return functions;
}
