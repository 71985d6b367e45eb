// How the setup sheets lay out their fields: one row per field in a group box, with its label,
// the field, an optional button and the help text to the right. GUI thread only.
#pragma once

#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QLineEdit>
#include <QPushButton>
#include <QString>
#include <initializer_list>

namespace quillbox::setup {

class SheetRows {
  public:
    // Adds a group box with this title to the sheet's layout.
    SheetRows(const QString& title, QWidget* sheet);

    QGroupBox* Box() const { return box_; }

    // A field with the control id as its object name; button: its text and id, or none.
    QLineEdit* AddField(const QString& label, const char* id, const QString& help,
                        QPushButton** button = nullptr, const QString& buttonText = {},
                        const char* buttonId = nullptr);

    // Gives the label and button columns of every group the widest of them, so that the
    // fields of all groups line up.
    // A check box in the field column, with the control id as its object name.
    QCheckBox* AddCheck(const QString& text, const char* id);

    static void AlignColumns(std::initializer_list<SheetRows*> groups);

  private:
    QGroupBox* box_;
    QGridLayout* grid_;
    int row_ = 0;
};

// Digits only, as the port fields take them.
void AcceptDigitsOnly(QLineEdit* field);

}  // namespace quillbox::setup
