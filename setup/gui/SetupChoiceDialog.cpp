#include "setup/gui/SetupChoiceDialog.h"

#include <QApplication>
#include <QButtonGroup>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include "common/gui/DialogPrompts.h"
#include "common/gui/MessagePresenter.h"
#include "common/gui/PlainButton.h"
#include "setup/gui/SheetDialog.h"

namespace quillbox::setup {

SetupChoiceDialog::SetupChoiceDialog(const SetupContext& context, QWidget* parent)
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

    QPushButton* website = gui::PlainButton("Visit Website", "1004", this);
    auto* next = new QPushButton("Continue", this);
    next->setObjectName("1002");
    next->setDefault(true);
    QPushButton* cancel = gui::PlainButton("Cancel", "1003", this);

    auto* buttons = new QHBoxLayout;
    buttons->addWidget(website);
    buttons->addStretch(1);
    buttons->addWidget(next);
    buttons->addWidget(cancel);

    auto* icon = new QLabel(this);
    icon->setPixmap(QApplication::windowIcon().pixmap(48, 48));
    icon->setAlignment(Qt::AlignTop);
    auto* choices = new QVBoxLayout;
    choices->addWidget(question);
    choices->addSpacing(4);
    choices->addWidget(server_);
    choices->addWidget(client_);
    auto* top = new QHBoxLayout;
    top->addWidget(icon);
    top->addSpacing(8);
    top->addLayout(choices, 1);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addSpacing(12);
    layout->addLayout(buttons);
    setMinimumWidth(380);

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

int SetupChoiceDialog::Choice() const {
    return client_->isChecked() ? kClient : kServer;
}

}  // namespace quillbox::setup
