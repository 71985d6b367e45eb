#include "setup/gui/SheetDialog.h"

#include <QDir>
#include <QEvent>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "common/gui/DialogPrompts.h"
#include "common/gui/MessagePresenter.h"
#include "common/gui/PlainButton.h"
#include "setup/SetupTexts.h"
#include "setup/gui/SheetRows.h"

namespace quillbox::setup {

SheetDialog::SheetDialog(const SetupContext& context, const QString& caption, QWidget* parent)
    : QDialog(parent), context_(context) {
    setWindowTitle(caption);
}

void SheetDialog::FinishLayout(const QList<QGroupBox*>& groups, const QString& closingLine,
                               const char* helpId, const char* installId) {
    auto* layout = new QVBoxLayout(this);
    for (QGroupBox* group : groups) {
        layout->addWidget(group);
    }
    if (!closingLine.isEmpty()) {
        auto* line = new QLabel(closingLine, this);
        line->setObjectName("closingLine");
        line->setAlignment(Qt::AlignCenter);
        layout->addWidget(line);
    }
    QPushButton* help = gui::PlainButton("Open Website - How to install...", helpId, this);
    QPushButton* install = gui::PlainButton("Install", installId, this);
    install->setDefault(true);
    QPushButton* cancel = gui::PlainButton("Cancel", "1003", this);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(help);
    buttons->addStretch(1);
    buttons->addWidget(install);
    buttons->addWidget(cancel);
    layout->addSpacing(4);
    layout->addLayout(buttons);
    layout->setSizeConstraint(QLayout::SetMinimumSize);

    connect(help, &QPushButton::clicked, this, [this] {
        if (!context_.prompts.OpenUrl(context_.installHelp)) {
            ShowMessage("The page " + context_.installHelp.toString().toStdString() +
                        " cannot be opened.");
        }
    });
    connect(install, &QPushButton::clicked, this, [this] { OnInstall(); });
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
}

QLineEdit* SheetDialog::Bind(QLineEdit* field, std::string& value) {
    bound_.emplace_back(field, &value);
    return field;
}

void SheetDialog::ReadValues() {
    for (const auto& [field, value] : bound_) {
        *value = field->text().toStdString();
    }
}

void SheetDialog::EditValues(const std::function<void()>& change) {
    ReadValues();
    change();
    for (const auto& [field, value] : bound_) {
        field->setText(QString::fromStdString(*value));
    }
}

void SheetDialog::OnFolderSearch(QPushButton* search,
                                 std::function<void(const std::string& folder)> chosen) {
    connect(search, &QPushButton::clicked, this, [this, chosen = std::move(chosen)] {
        const std::string folder = ChooseFolder().toStdString();
        if (!folder.empty()) {
            EditValues([&] { chosen(folder); });
        }
    });
}

void SheetDialog::WatchInstallFolder(QLineEdit* field, std::function<void()> left) {
    watched_ = field;
    watchedLeft_ = std::move(left);
    field->installEventFilter(this);
}

bool SheetDialog::eventFilter(QObject* watched, QEvent* event) {
    if (watched == watched_ && event->type() == QEvent::FocusOut) {
        EditValues(watchedLeft_);
    }
    return QDialog::eventFilter(watched, event);
}

void SheetDialog::MarkOptional(QLineEdit* field) {
    field->setProperty("optional", true);
}

void SheetDialog::AddRepeat(QLineEdit* password, QLineEdit* repeat) {
    password_ = password;
    repeat_ = repeat;
    repeat->setEchoMode(QLineEdit::Password);
}

std::string SheetDialog::MissingFieldNames() const {
    std::string names;
    for (const QLineEdit* field : findChildren<QLineEdit*>()) {
        if (!field->text().isEmpty() || field->property("optional").toBool()) {
            continue;
        }
        QString label;
        for (const QLabel* l : findChildren<QLabel*>()) {
            if (l->buddy() == field) {
                label = l->text();
            }
        }
        label.remove(':');
        names += (names.empty() ? "" : ", ") + label.toStdString();
    }
    return names;
}

std::string SheetDialog::Refusal(const std::string& coreMessage) const {
    const bool repeatMissing = repeat_ != nullptr && repeat_->text().isEmpty();
    if (coreMessage == texts::kFillInAllFields || (coreMessage.empty() && repeatMissing)) {
        return std::string(texts::kFillInAllFields) + "\nMissing: " + MissingFieldNames();
    }
    if (!coreMessage.empty()) {
        return coreMessage;
    }
    if (repeat_ != nullptr && repeat_->text() != password_->text()) {
        return "The two passwords differ: type the same password in both fields.";
    }
    return std::string();
}

QString SheetDialog::ChooseFolder() {
    return context_.prompts.ChooseFolder(this, QString());
}

void SheetDialog::ShowMessage(const std::string& text) {
    context_.messages.ShowMessage(this, windowTitle(), QString::fromStdString(text),
                                  gui::MessagePresenter::Kind::Warning);
}

std::string SheetDialog::AbsolutePath(const std::string& path) {
    if (path.empty() || QDir::isAbsolutePath(QString::fromStdString(path))) {
        return path;
    }
    return QDir::cleanPath(QDir::current().absoluteFilePath(QString::fromStdString(path)))
        .toStdString();
}

}  // namespace quillbox::setup
