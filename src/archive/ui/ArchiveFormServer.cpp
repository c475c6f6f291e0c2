// The archive window's shared server: the switch between this PC's archive
// and the fleet on the server, and "Send now".

#include <QComboBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLabel>
#include <QPushButton>
#include <QSignalBlocker>
#include <QTableView>

#include "archive/ui/ArchiveFleetTexts.h"
#include "archive/ui/ArchiveForm.h"
#include "archive/ui/ArchiveRecordsModel.h"
#include "archive/ui/ArchiveWindowTexts.h"

namespace {

QString Q(const std::string& s) {
    return QString::fromStdString(s);
}

}  // namespace

void TArchiveForm::BuildServerControls(QHBoxLayout* buttons) {
    sourceBox_ = new QComboBox(this);
    sourceBox_->setObjectName("sourceBox");
    sourceBox_->addItem(Q(Text(texts_, kArchiveShowLocal)));
    sourceBox_->addItem(Q(Text(texts_, kArchiveShowFleet)));
    sourceBox_->hide();
    connect(sourceBox_, &QComboBox::currentIndexChanged, this,
            [this](int index) { ShowFleet(index == 1); });
    buttons->insertWidget(0, sourceBox_);

    sendNowButton_ = new QPushButton(Q(Text(texts_, kArchiveSendNow)), this);
    sendNowButton_->setObjectName("sendNow");
    sendNowButton_->hide();
    connect(sendNowButton_, &QPushButton::clicked, this, [this] {
        if (sendNow_) sendNow_();
    });
    buttons->addWidget(sendNowButton_);
}

void TArchiveForm::SetServer(ServerOpener openServer, std::function<void()> sendNow) {
    openServer_ = std::move(openServer);
    sendNow_ = std::move(sendNow);
    if (!openServer_ && showingFleet_) ShowFleet(false);
    sourceBox_->setVisible(static_cast<bool>(openServer_));
    sendNowButton_->setVisible(static_cast<bool>(sendNow_));
}

bool TArchiveForm::ShowFleet(bool fleet) {
    const auto showChoice = [this] {
        const QSignalBlocker quiet(sourceBox_);
        sourceBox_->setCurrentIndex(showingFleet_ ? 1 : 0);
    };
    if (fleet == showingFleet_) {
        showChoice();
        return true;
    }
    if (fleet) {
        std::string problem;
        std::unique_ptr<Archive> server = openServer_ ? openServer_(problem) : nullptr;
        if (!server) {
            showChoice();
            countLabel_->setText(Q(FillFormat(Text(texts_, kArchiveFleetUnavailable), {problem})));
            return false;
        }
        showingFleet_ = true;
        UseArchive(std::move(server));
    } else {
        showingFleet_ = false;
        UseArchive(std::move(parkedLocal_));
    }
    showChoice();
    Refresh();
    return true;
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
