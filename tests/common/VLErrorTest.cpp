/*
 * Checks VLError::errorWithCode in English and Simplified Chinese. Codes -1000 through -992 each
 * get the fixed domain and nonempty localised text, and that text equals userInfo's
 * NSLocalizedDescription. Other codes get empty text unless a text is passed in.
 */
#include "common/VLError.h"
#include "platform/foundation/Localization.h"
#include "support/AppTest.h"

class VLErrorTest : public testsupport::AppTest {};

TEST_F(VLErrorTest, EveryCodeCarriesItsLocalisedTextAndOthersAnEmptyOne) {
    for (auto language : {"en", "zh-Hans"}) {
        platform::Localization::shared().setLanguage(language);
        for (long code = -1000; code <= -992; ++code) {
            auto error = VLError::errorWithCode(code);
            EXPECT_EQ(error.domain, "com.zorvek.Zorvek");
            EXPECT_EQ(error.code, code);
            EXPECT_FALSE(error.localizedDescription.empty()) << language << " " << code;
            EXPECT_EQ(VLError::userInfo(code)["NSLocalizedDescription"], error.localizedDescription);
        }
    }
    platform::Localization::shared().setLanguage("en");
    EXPECT_EQ(VLError::errorWithCode(-996).localizedDescription,
              platform::Localization::shared().string("error_email_exists", "VLError"));
    // Both -5 and -991 lie outside the range; -991 sits just above its top.
    EXPECT_EQ(VLError::errorWithCode(-5).localizedDescription, "");
    EXPECT_EQ(VLError::errorWithCode(-991).localizedDescription, "");
    EXPECT_EQ(VLError::errorWithCode(-5, "own text").localizedDescription, "own text");
}
