#include "setup/gui/CQuillboxSetupDlg.h"

#include <QButtonGroup>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include "common/gui/DialogPrompts.h"
#include "common/gui/MessagePresenter.h"
#include "setup/gui/CSetupSheet.h"

namespace quillbox::setup {

CQuillboxSetupDlg::CQuillboxSetupDlg(const SetupContext& context, QWidget* parent)
    : QDialog(parent), context_(context) {
    setWindowTitle(kCaption);

    auto* question = new QLabel("What do you want to install?", this);
    server_ = new QRadioButton("First step: Server", this);
    server_->setObjectName("1000");
    client_ = new QRadioButton("Second step: Client", this);
    client_->setObjectName("1001");
    auto* choice = new QButtonGroup(this);
    choice->addButton(server_, kServer);
    choice->addButton(client_, kClient);
    server_->setChecked(true);

    auto* website = new QPushButton("Visit Website", this);
    website->setObjectName("1004");
    website->setAutoDefault(false);
    auto* next = new QPushButton("Continue", this);
    next->setObjectName("1002");
    next->setDefault(true);
    auto* cancel = new QPushButton("Cancel", this);
    cancel->setObjectName("1003");
    cancel->setAutoDefault(false);

    auto* buttons = new QHBoxLayout;
    buttons->addWidget(website);
    buttons->addStretch(1);
    buttons->addWidget(next);
    buttons->addWidget(cancel);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(question);
    layout->addSpacing(4);
    layout->addWidget(server_);
    layout->addWidget(client_);
    layout->addSpacing(12);
    layout->addLayout(buttons);
    layout->setSizeConstraint(QLayout::SetMinimumSize);
    setMinimumWidth(360);

    connect(next, &QPushButton::clicked, this, &QDialog::accept);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(website, &QPushButton::clicked, this, [this] {
        if (!context_.prompts.OpenUrl(context_.website)) {
            context_.messages.ShowMessage(
                this, windowTitle(),
                "The page " + context_.website.toString() + " cannot be opened.",
                gui::MessagePresenter::Kind::Warning);
        }
    });
}

int CQuillboxSetupDlg::Choice() const {
    return client_->isChecked() ? kClient : kServer;
}

}  // namespace quillbox::setup
