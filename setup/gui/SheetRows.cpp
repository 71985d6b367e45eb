#include "setup/gui/SheetRows.h"

#include <QLabel>
#include <QRegularExpressionValidator>

namespace quillbox::setup {

SheetRows::SheetRows(const QString& title, QWidget* sheet)
    : box_(new QGroupBox(title, sheet)), grid_(new QGridLayout(box_)) {
    grid_->setColumnStretch(1, 1);
    grid_->setColumnMinimumWidth(1, 260);
    grid_->setHorizontalSpacing(8);
}

QLineEdit* SheetRows::AddField(const QString& label, const char* id, const QString& help,
                               QPushButton** button, const QString& buttonText,
                               const char* buttonId) {
    auto* field = new QLineEdit(box_);
    field->setObjectName(id);
    auto* name = new QLabel(label, box_);
    name->setBuddy(field);
    grid_->addWidget(name, row_, 0);
    grid_->addWidget(field, row_, 1);
    if (button != nullptr) {
        *button = SheetButton(buttonText, buttonId, box_);
        grid_->addWidget(*button, row_, 2);
    }
    auto* helpText = new QLabel(help, box_);
    helpText->setObjectName(QString(id) + "-help");
    helpText->setEnabled(false);  // drawn in the style's quieter colour
    grid_->addWidget(helpText, row_, 3);
    ++row_;
    return field;
}

QPushButton* SheetButton(const QString& text, const char* id, QWidget* parent) {
    auto* button = new QPushButton(text, parent);
    button->setObjectName(id);
    button->setAutoDefault(false);
    return button;
}

void AcceptDigitsOnly(QLineEdit* field) {
    field->setValidator(new QRegularExpressionValidator(QRegularExpression("[0-9]*"), field));
}

}  // namespace quillbox::setup
