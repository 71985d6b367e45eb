// Keyloom's dialog: the forms "Generate" shows are the ones --stdin prints for the same
// password, and a password without a full stored form is refused with a box.
#include <gtest/gtest.h>

#include <QLabel>
#include <QLineEdit>

#include "DialogDriver.h"
#include "ScriptedMessages.h"
#include "common/crypto/Credentials.h"
#include "keyloom/PasswordForms.h"
#include "keyloom/gui/KeyloomDialog.h"
#include "support/StoredForms.h"

namespace quillbox::keyloom {
namespace {

using test::Click;
using test::Control;
using test::TextOf;
using test::Type;

TEST(KeyloomDialogTest, GenerateShowsTheStoredFormsOfThePassword) {
    test::ScriptedMessages messages;
    KeyloomDialog dialog(messages);
    dialog.show();
    EXPECT_EQ(dialog.windowTitle(), "Quillbox - Keyloom");
    EXPECT_EQ(Control<QLineEdit>(dialog, "1000")->echoMode(), QLineEdit::Normal);
    EXPECT_TRUE(Control<QLineEdit>(dialog, "1004")->isReadOnly());
    EXPECT_TRUE(Control<QLineEdit>(dialog, "1005")->isReadOnly());
    EXPECT_TRUE(Control<QLineEdit>(dialog, "1006")->isReadOnly());

    // 16 characters give 64 hex characters, 15 give 32.
    for (const auto& [password, length] : std::initializer_list<std::pair<const char*, int>>{
             {"Tr0ub4dor&3-xyz!", 64}, {"Tr0ub4dor&3-xyz", 32}}) {
        SCOPED_TRACE(password);
        Type(dialog, "1000", password);
        Click(dialog, "1001");
        const auto forms = GeneratePasswordForms(password);
        ASSERT_TRUE(forms.has_value());
        EXPECT_EQ(TextOf(dialog, "1004").toStdString(), forms->passwordHash);
        EXPECT_EQ(TextOf(dialog, "1005").toStdString(), forms->encryptedPassword);
        EXPECT_EQ(TextOf(dialog, "1004").size(), 32);
        EXPECT_EQ(TextOf(dialog, "1005").size(), length);
        const std::string salted = TextOf(dialog, "1006").toStdString();
        EXPECT_TRUE(quillbox::test::IsNewFormOf(salted, password)) << salted;
        // The same password gives the same texts again, but for the salted one.
        Click(dialog, "1001");
        EXPECT_EQ(TextOf(dialog, "1005").toStdString(), forms->encryptedPassword);
        EXPECT_NE(TextOf(dialog, "1006").toStdString(), salted);
        EXPECT_TRUE(quillbox::test::IsNewFormOf(TextOf(dialog, "1006").toStdString(), password));
        EXPECT_EQ(DecryptClientPassword(TextOf(dialog, "1005").toStdString()), password);
    }
    EXPECT_TRUE(messages.Texts().isEmpty());
    // An empty password gives no forms, only the reason; the last ones do not stay.
    Type(dialog, "1000", "");
    Click(dialog, "1001");
    EXPECT_EQ(messages.Texts(), QStringList{QString::fromStdString(EmptyPasswordText())});
    for (const char* form : {"1004", "1005", "1006"}) {
        EXPECT_TRUE(TextOf(dialog, form).isEmpty()) << form;
    }
}

// With the key of a client that encrypts with another one, the second form is that client's.
TEST(KeyloomDialogTest, AnotherClientKeyGivesThatClientsForm) {
    test::ScriptedMessages messages;
    KeyloomDialog dialog(messages, "Zq8RtW3mVn6Kp1Ls");
    dialog.show();
    Type(dialog, "1000", "pa55-word");
    Click(dialog, "1001");
    EXPECT_EQ(TextOf(dialog, "1005").toStdString(),
              EncryptClientPassword("pa55-word", "Zq8RtW3mVn6Kp1Ls"));
    EXPECT_NE(TextOf(dialog, "1005").toStdString(), EncryptClientPassword("pa55-word"));
    EXPECT_EQ(TextOf(dialog, "1004").toStdString(), HashPassword("pa55-word"));
}

// The field takes no more than both stored forms can hold in full, so every password typed
// gets its results.
TEST(KeyloomDialogTest, TheFieldTakesNoMoreThanTheStoredFormsHold) {
    test::ScriptedMessages messages;
    KeyloomDialog dialog(messages);
    dialog.show();
    Control<QLineEdit>(dialog, "1000")->setText(QString(300, 'x'));
    EXPECT_EQ(TextOf(dialog, "1000").size(), static_cast<int>(kMaxHashPasswordLength));
    Click(dialog, "1001");
    EXPECT_EQ(TextOf(dialog, "1004").toStdString(),
              HashPassword(std::string(kMaxHashPasswordLength, 'x')));
    EXPECT_TRUE(messages.Texts().isEmpty());
}

}  // namespace
}  // namespace quillbox::keyloom
