#include "client/gui/ChangePasswordDialog.h"

#include <QComboBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "common/gui/MessagePresenter.h"

namespace quillbox::client {
namespace {

QLineEdit* PasswordField(const char* id, QWidget* parent) {
    auto* field = new QLineEdit(parent);
    field->setObjectName(id);
    field->setEchoMode(QLineEdit::Password);
    field->setMinimumWidth(field->fontMetrics().averageCharWidth() * 30);
    return field;
}

}  // namespace

ChangePasswordDialog::ChangePasswordDialog(const std::vector<ProjectChoice>& projects,
                                           gui::MessagePresenter& messages, QWidget* parent)
    : QDialog(parent), messages_(messages) {
    setObjectName("131");
    setWindowTitle("Change user password");

    auto* step1 = new QGroupBox("Step 1: choose project / user", this);
    list_ = new QComboBox(step1);
    list_->setObjectName("1003");
    for (std::size_t i = 0; i < projects.size() && i < kMaxEntries; ++i) {
        list_->addItem(QString("%1 / %2").arg(QString::fromStdString(projects[i].projectName),
                                              QString::fromStdString(projects[i].userName)));
    }
    list_->setCurrentIndex(projects.empty() ? -1 : 0);
    auto* step1Layout = new QVBoxLayout(step1);
    step1Layout->addWidget(list_);

    auto* step2 = new QGroupBox("Step 2: change password", this);
    old_ = PasswordField("1005", step2);
    new_ = PasswordField("1006", step2);
    repeat_ = PasswordField("1007", step2);
    auto* form = new QFormLayout(step2);
    form->addRow("old", old_);
    form->addRow("new", new_);
    form->addRow("repeat", repeat_);

    auto* note = new QLabel(
        "The new password goes to the server with the next synchronisation;\n"
        "a notice tells whether the server took it.",
        this);
    note->setObjectName("1010");

    auto* ok = new QPushButton("OK", this);
    ok->setObjectName("1008");
    ok->setDefault(true);
    connect(ok, &QPushButton::clicked, this, &ChangePasswordDialog::accept);
    auto* cancel = new QPushButton("Cancel", this);
    cancel->setObjectName("1009");
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(ok);
    buttons->addWidget(cancel);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(step1);
    layout->addWidget(step2);
    layout->addWidget(note);
    layout->addLayout(buttons);
    layout->setSizeConstraint(QLayout::SetFixedSize);
}

int ChangePasswordDialog::SelectedIndex() const {
    return list_->currentIndex();
}

QString ChangePasswordDialog::OldPassword() const {
    return old_->text();
}

QString ChangePasswordDialog::NewPassword() const {
    return new_->text();
}

void ChangePasswordDialog::accept() {
    if (old_->text().isEmpty() || new_->text().isEmpty() || repeat_->text().isEmpty()) {
        messages_.ShowMessage(this, windowTitle(), "Fill in all edit fields!",
                              gui::MessagePresenter::Kind::Warning);
        return;
    }
    if (new_->text() != repeat_->text()) {
        messages_.ShowMessage(this, windowTitle(), "New password not correctly repeated!",
                              gui::MessagePresenter::Kind::Warning);
        return;
    }
    QDialog::accept();
}

}  // namespace quillbox::client
