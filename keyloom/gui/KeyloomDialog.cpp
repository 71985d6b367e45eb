#include "keyloom/gui/KeyloomDialog.h"

#include <QFontDatabase>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>
#include <optional>

#include "common/gui/MessagePresenter.h"
#include "keyloom/PasswordForms.h"

namespace quillbox::keyloom {
namespace {

QLineEdit* ResultField(const char* id, QWidget* parent) {
    auto* field = new QLineEdit(parent);
    field->setObjectName(id);
    field->setReadOnly(true);
    field->setAlignment(Qt::AlignCenter);
    field->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    // Wide enough for the 88 characters of the salted hash (and the 64 of a 16-character
    // password's encrypted form).
    field->setMinimumWidth(field->fontMetrics().horizontalAdvance(QString(90, '0')));
    return field;
}

}  // namespace

KeyloomDialog::KeyloomDialog(gui::MessagePresenter& messages, std::string clientPasswordKey,
                             QWidget* parent)
    : QDialog(parent), messages_(messages), clientPasswordKey_(std::move(clientPasswordKey)) {
    setWindowTitle(kCaption);

    password_ = new QLineEdit(this);
    password_->setObjectName("1000");
    // Longer passwords have no full stored form; the field takes no more.
    password_->setMaxLength(static_cast<int>(kMaxHashPasswordLength));
    generate_ = new QPushButton("Generate", this);
    generate_->setObjectName("1001");
    generate_->setDefault(true);
    hash_ = ResultField("1004", this);
    encrypted_ = ResultField("1005", this);
    stored_ = ResultField("1006", this);

    auto* entry = new QHBoxLayout;
    entry->addWidget(password_, 1);
    entry->addWidget(generate_);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel("Enter password:", this));
    layout->addLayout(entry);
    layout->addSpacing(8);
    layout->addWidget(new QLabel(
        "Salted password hash for server (both for user login or remote access):", this));
    layout->addWidget(stored_);
    layout->addSpacing(4);
    layout->addWidget(new QLabel(
        "Old password hash for server (still accepted, replaced at the next log-in):", this));
    layout->addWidget(hash_);
    layout->addSpacing(4);
    layout->addWidget(new QLabel("Encrypted password for client:", this));
    layout->addWidget(encrypted_);
    layout->setSizeConstraint(QLayout::SetMinimumSize);

    connect(generate_, &QPushButton::clicked, this, &KeyloomDialog::OnGenerate);
}

QString KeyloomDialog::PasswordHash() const {
    return hash_->text();
}

QString KeyloomDialog::EncryptedPassword() const {
    return encrypted_->text();
}

QString KeyloomDialog::StoredPassword() const {
    return stored_->text();
}

void KeyloomDialog::OnGenerate() {
    if (password_->text().isEmpty()) {
        for (QLineEdit* form : {hash_, encrypted_, stored_}) {
            form->clear();
        }
        messages_.ShowMessage(this, windowTitle(), QString::fromStdString(EmptyPasswordText()),
                              gui::MessagePresenter::Kind::Warning);
        return;
    }
    const std::optional<PasswordForms> forms =
        GeneratePasswordForms(password_->text().toStdString(), clientPasswordKey_);
    if (!forms) {
        messages_.ShowMessage(this, windowTitle(), QString::fromStdString(PasswordTooLongText()),
                              gui::MessagePresenter::Kind::Warning);
        return;
    }
    hash_->setText(QString::fromStdString(forms->passwordHash));
    encrypted_->setText(QString::fromStdString(forms->encryptedPassword));
    stored_->setText(QString::fromStdString(forms->storedPassword));
    if (forms->storedPassword.empty()) {
        messages_.ShowMessage(this, windowTitle(), QString::fromStdString(NoStoredFormText()),
                              gui::MessagePresenter::Kind::Warning);
    }
}

}  // namespace quillbox::keyloom
