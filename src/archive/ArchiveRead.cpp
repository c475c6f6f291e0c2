/*
 * Runs archive reads: queries go through ExecRead, and a failed one leaves the read through
 * ReadFailed. Locally that is an exception that RunArchiveRead catches and returns as the error;
 * on the server, read runs inside InServerTransaction.
 */
#include "archive/ArchiveRead.h"

#include <QSqlError>

#include "archive/ArchiveSchema.h"
#include "archive/ServerTransaction.h"

namespace {

// Declared only in this file, so only RunArchiveRead catches it.
struct LocalReadFailed {
    ArchiveError Error;
};

}  // namespace

[[noreturn]] void ReadFailed(Archive& archive, const QSqlQuery& failed) {
    if (archive.Dialect() == ArchiveDialect::Postgres) ThrowServerFailure(failed);
    throw LocalReadFailed{ArchiveErrorOf(archive.Db(), failed.lastError(), archive.Name())};
}

void ExecRead(Archive& archive, QSqlQuery& q, const QString& statement,
              const QVariantList& values) {
    q.setForwardOnly(true);
    if (!q.prepare(statement)) ReadFailed(archive, q);
    // Binds by position, in the order of ArchiveSql's values.
    for (int i = 0; i < values.size(); ++i) q.bindValue(i, values[i]);
    if (!q.exec()) ReadFailed(archive, q);
}

ArchiveError RunArchiveRead(Archive& archive, const std::function<void()>& read) {
    if (archive.Dialect() != ArchiveDialect::Postgres) {
        try {
            read();
        } catch (const LocalReadFailed& f) {
            return f.Error;
        }
        return {};
    }
    const ServerProblem problem = InServerTransaction(archive.Db(), read);
    if (!problem) return {};
    // Any server problem is reported as CannotOpen with its detail.
    return ArchiveError{ArchiveProblem::CannotOpen, archive.Name(), problem.Detail};
}
