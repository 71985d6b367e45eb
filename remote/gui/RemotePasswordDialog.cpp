#include "remote/gui/RemotePasswordDialog.h"

#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "common/gui/MessagePresenter.h"
#include "remote/RemoteAdministration.h"

namespace quillbox::remote {
namespace {

QLineEdit* MaskedField(const char* id, QWidget* parent) {
    auto* field = new QLineEdit(parent);
    field->setObjectName(id);
    field->setEchoMode(QLineEdit::Password);
    return field;
}

}  // namespace

RemotePasswordDialog::RemotePasswordDialog(gui::MessagePresenter& messages, QWidget* parent)
    : QDialog(parent), messages_(messages) {
    setWindowTitle(kCaption);
    old_ = MaskedField("1007", this);
    new_ = MaskedField("1008", this);
    repeat_ = MaskedField("1009", this);

    auto* form = new QFormLayout;
    form->addRow("Old password", old_);
    form->addRow("New password", new_);
    form->addRow("Repeat", repeat_);

    auto* buttons = new QDialogButtonBox(this);
    QPushButton* ok = buttons->addButton("OK", QDialogButtonBox::AcceptRole);
    ok->setObjectName("1010");
    ok->setDefault(true);
    QPushButton* cancel = buttons->addButton("Cancel", QDialogButtonBox::RejectRole);
    cancel->setObjectName("1011");
    connect(buttons, &QDialogButtonBox::accepted, this, &RemotePasswordDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &RemotePasswordDialog::reject);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addWidget(buttons);
    old_->setMinimumWidth(220);
}

std::string RemotePasswordDialog::OldPassword() const {
    return old_->text().toStdString();
}

std::string RemotePasswordDialog::NewPassword() const {
    return new_->text().toStdString();
}

void RemotePasswordDialog::accept() {
    const std::string problem = RemoteAdministration::CheckPasswordEntries(
        OldPassword(), NewPassword(), repeat_->text().toStdString());
    if (!problem.empty()) {
        messages_.ShowMessage(this, windowTitle(), QString::fromStdString(problem),
                              gui::MessagePresenter::Kind::Warning);
        return;
    }
    QDialog::accept();
}

}  // namespace quillbox::remote
