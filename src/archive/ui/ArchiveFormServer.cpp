// The archive window's shared server: the switch between this PC's archive
// and the fleet on the server, and "Send now".

#include <QComboBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLabel>
#include <QPushButton>
#include <QSignalBlocker>
#include <QStandardItemModel>
#include <QStyle>
#include <QTableView>
#include <QThread>
#include <memory>

#include "archive/FleetConflicts.h"
#include "archive/ui/ArchiveFleetTexts.h"
#include "archive/ui/ArchiveForm.h"
#include "archive/ui/ArchiveRecordsModel.h"
#include "archive/ui/ArchiveWindowTexts.h"
#include "archive/ui/ConflictsDialog.h"
#include "archive/ui/ConflictsTexts.h"

namespace {

QString Q(const std::string& s) {
    return QString::fromStdString(s);
}

}  // namespace

void TArchiveForm::BuildServerControls(QHBoxLayout* status) {
    sourceBox_ = new QComboBox(this);
    sourceBox_->setObjectName("sourceBox");
    sourceBox_->addItem(Q(Text(texts_, kArchiveShowLocal)));
    sourceBox_->addItem(Q(Text(texts_, kArchiveShowFleet)));
    sourceBox_->hide();
    connect(sourceBox_, &QComboBox::currentIndexChanged, this,
            [this](int index) { ShowFleet(index == 1); });
    status->insertWidget(0, sourceBox_);

    sendNowButton_ = new QPushButton(Q(Text(texts_, kArchiveSendNow)), this);
    sendNowButton_->setObjectName("sendNow");
    sendNowButton_->hide();
    connect(sendNowButton_, &QPushButton::clicked, this, [this] {
        if (sendNow_) sendNow_();
    });
    // Next to the count line.
    status->insertWidget(2, sendNowButton_);

    conflictsButton_ = new QPushButton(this);
    conflictsButton_->setObjectName("conflicts");
    conflictsButton_->setIcon(style()->standardIcon(QStyle::SP_MessageBoxWarning));
    conflictsButton_->hide();
    connect(conflictsButton_, &QPushButton::clicked, this,
            [this] { OpenConflicts(this, texts_, *archive_, ChosenSerial()); });
    status->insertWidget(3, conflictsButton_);
}

void TArchiveForm::SetServer(ServerOpener openServer, std::function<void()> sendNow) {
    openServer_ = std::move(openServer);
    ++serverChoice_;  // an attempt still under way was for the server before
    sendNow_ = std::move(sendNow);
    if (!openServer_ && showingFleet_) ShowFleet(false);
    sourceBox_->setVisible(static_cast<bool>(openServer_));
    sendNowButton_->setVisible(static_cast<bool>(sendNow_));
}

void TArchiveForm::ShowFleet(bool fleet) {
    if (connecting_) return;  // the switch is disabled until the server answers
    if (fleet == showingFleet_) {
        ShowChoice();
        return;
    }
    if (!fleet) {
        showingFleet_ = false;
        UseArchive(std::move(parkedLocal_));
        ShowChoice();
        Refresh();
        return;
    }
    if (!openServer_) {
        ShowChoice();
        countLabel_->setText(Q(FillFormat(Text(texts_, kArchiveFleetUnavailable), {""})));
        return;
    }
    // A server that does not answer holds a connection attempt for its whole
    // connect timeout. The first attempt runs on a thread of its own; as a
    // connection belongs to the thread that opened it, the window opens its own
    // once that attempt has reached the server.
    connecting_ = true;
    sourceBox_->setEnabled(false);
    countLabel_->setText(Q(Text(texts_, kArchiveFleetConnecting)));
    struct Attempt {
        bool Reached = false;
        std::string Problem;
    };
    auto attempt = std::make_shared<Attempt>();
    QThread* thread = QThread::create(
        [open = openServer_, attempt] { attempt->Reached = open(attempt->Problem) != nullptr; });
    connect(thread, &QThread::finished, this, [this, attempt, choice = serverChoice_] {
        // Another server named meanwhile is tried when it is chosen, not here.
        if (choice != serverChoice_) {
            connecting_ = false;
            sourceBox_->setEnabled(true);
            ShowChoice();
            ApplyFilter();  // the count line counts again
            return;
        }
        FleetAnswered(attempt->Reached, attempt->Problem);
    });
    connect(thread, &QThread::finished, thread, &QObject::deleteLater);
    thread->start();
}

void TArchiveForm::FleetAnswered(bool reached, const std::string& problem) {
    connecting_ = false;
    sourceBox_->setEnabled(true);
    std::string failure = problem;
    std::unique_ptr<Archive> server;
    if (reached && openServer_) server = openServer_(failure);
    if (!server) {
        ShowChoice();
        countLabel_->setText(Q(FillFormat(Text(texts_, kArchiveFleetUnavailable), {failure})));
        return;
    }
    showingFleet_ = true;
    UseArchive(std::move(server));
    ShowChoice();
    Refresh();
}

void TArchiveForm::ShowChoice() {
    const QSignalBlocker quiet(sourceBox_);
    sourceBox_->setCurrentIndex(showingFleet_ ? 1 : 0);
}

void TArchiveForm::UseArchive(std::unique_ptr<Archive> archive) {
    // The old model's query belongs to the old archive's connection: it ends
    // before that archive is parked or closed.
    records_->clear();
    std::unique_ptr<Archive> old = std::move(archive_);
    archive_ = std::move(archive);
    ArchiveRecordsModel* previous = records_;
    records_ = new ArchiveRecordsModel(*archive_, texts_, this);
    recordView_->setModel(records_);
    delete previous;
    connect(recordView_->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [this] { ShowDetails(); });
    const QHeaderView* header = recordView_->horizontalHeader();
    records_->sort(header->sortIndicatorSection(), header->sortIndicatorOrder());
    if (showingFleet_) parkedLocal_ = std::move(old);
    setWindowTitle(Q(Text(texts_, kArchiveCaption)) + QStringLiteral(" - ") + Q(archive_->Name()));
}

void TArchiveForm::ShowConflicts() {
    conflictsButton_->hide();
    if (!showingFleet_) return;
    ServerProblem problem;
    const auto counts = FleetConflictCounts(*archive_, problem);
    if (problem || counts.empty()) return;
    int64_t total = 0;
    for (const auto& [serial, n] : counts) {
        total += n;
        const QString shown = QString::fromUtf8(serial.data(), qsizetype(serial.size()));
        for (QStandardItem* item : devices_->findItems(shown, Qt::MatchExactly, 1)) {
            item->setIcon(style()->standardIcon(QStyle::SP_MessageBoxWarning));
            item->setToolTip(
                Q(FillFormat(Text(texts_, kFleetConflictsBadge), {std::to_string(n)})));
        }
    }
    conflictsButton_->setText(
        Q(FillFormat(Text(texts_, kFleetConflictsButton), {std::to_string(total)})));
    conflictsButton_->show();
}
