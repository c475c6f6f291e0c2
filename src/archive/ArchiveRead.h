#pragma once
// One read of an archive. On the archive server a read is one transaction with
// the program's lock and statement timeouts, whose queries have all ended
// before it commits (a pooler in transaction mode may hand the connection to
// another PC after it): a page is read into memory and the transaction ends.
// On the local archive the read runs as it is.

#include <QSqlQuery>
#include <functional>

#include "archive/Archive.h"
#include "archive/ArchiveError.h"

// Runs read, which makes its own queries and calls ReadFailed when one of them
// fails; the error of the failed statement, or none.
ArchiveError RunArchiveRead(Archive& archive, const std::function<void()>& read);

// Stops the read that runs: the statement of failed did not succeed.
[[noreturn]] void ReadFailed(Archive& archive, const QSqlQuery& failed);

// Prepares q with statement and binds values in order; ReadFailed when the
// statement cannot be run.
void ExecRead(Archive& archive, QSqlQuery& q, const QString& statement, const QVariantList& values);
