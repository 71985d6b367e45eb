#include "setup/gui/SheetRows.h"

#include <QLabel>
#include <QPalette>
#include <QRegularExpressionValidator>
#include <algorithm>

#include "common/gui/PlainButton.h"
namespace quillbox::setup {

SheetRows::SheetRows(const QString& title, QWidget* sheet)
    : box_(new QGroupBox(title, sheet)), grid_(new QGridLayout(box_)) {
    // Fields of one width in every group; the help texts take what is left.
    grid_->setColumnMinimumWidth(1, 290);
    grid_->setColumnStretch(3, 1);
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
        *button = gui::PlainButton(buttonText, buttonId, box_);
        grid_->addWidget(*button, row_, 2);
    }
    auto* helpText = new QLabel(help, box_);
    helpText->setObjectName(QString(id) + "-help");
    // A quieter colour than the labels, halfway to the background.
    QPalette quiet = helpText->palette();
    const QColor text = quiet.color(QPalette::WindowText);
    const QColor back = quiet.color(QPalette::Window);
    quiet.setColor(QPalette::WindowText, QColor((text.red() * 3 + back.red() * 2) / 5,
                                                (text.green() * 3 + back.green() * 2) / 5,
                                                (text.blue() * 3 + back.blue() * 2) / 5));
    helpText->setPalette(quiet);
    grid_->addWidget(helpText, row_, 3);
    ++row_;
    return field;
}

QCheckBox* SheetRows::AddCheck(const QString& text, const char* id) {
    auto* check = new QCheckBox(text, box_);
    check->setObjectName(id);
    grid_->addWidget(check, row_, 1, 1, 3);
    ++row_;
    return check;
}

void SheetRows::AlignColumns(std::initializer_list<SheetRows*> groups) {
    for (int column : {0, 2}) {
        int widest = 0;
        for (SheetRows* g : groups) {
            for (int row = 0; row < g->row_; ++row) {
                if (QLayoutItem* item = g->grid_->itemAtPosition(row, column)) {
                    widest = std::max(widest, item->sizeHint().width());
                }
            }
        }
        for (SheetRows* g : groups) {
            g->grid_->setColumnMinimumWidth(column, widest);
        }
    }
}

void AcceptDigitsOnly(QLineEdit* field) {
    field->setValidator(new QRegularExpressionValidator(QRegularExpression("[0-9]*"), field));
}

}  // namespace quillbox::setup
