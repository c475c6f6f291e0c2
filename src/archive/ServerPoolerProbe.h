#pragma once
// Whether the server connections behind an address are shared between
// clients between their transactions: a connection pooler in transaction (or
// statement) mode. Sending works through one (every statement of a send is in
// a transaction of its own); reading the fleet does not, as the driver
// prepares a query in one statement and runs it in the next, which such a
// pooler may send to another server connection, one where another PC's query
// of the same name may wait.
//
// The check: the open connection and a second one each ask for their server
// process, one after the other. Two clients never share one server process
// at once, so the same answer means the pooler passed it on. A pooler busy
// with other PCs may hand over another one (then it is not seen); a direct
// connection or a pooler in session mode is never taken for one.

#include <QSqlDatabase>

#include "archive/ArchiveServerAddress.h"
#include "archive/ArchiveServerConnection.h"

// ServerFailure::TransactionPooler when the address leads to such a pooler;
// nothing when it does not, or when the second connection cannot be made
// (the open one works).
ServerProblem CheckNotTransactionPooled(const ArchiveServerAddress& address, QSqlDatabase& open);
