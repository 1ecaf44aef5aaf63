/*
 * Checks the number parser and formatter shared by RangeEditPopup and OffsetTargetEditPopup. It
 * then builds each popup directly and checks pixel bounds for every row combination and language,
 * the values its buttons and keys pass to the callbacks, and the name field's outline and
 * typeface. The helpers make the English or Japanese label sets and an auto-range provider that
 * can record each tilt it is asked about. BoxedPopup hosts a popup in a CallOutBox under a 600x400
 * parent. Dismissal is asynchronous, so every closing check pumps the message loop before reading
 * the box's visibility. The rendered images are also written out as sheets for visual review.
 */
#include "ui/EditorFixture.h"
#include "ui/panels/OffsetTargetEditPopup.h"
#include "ui/panels/RangeEditPopup.h"
#include "ui/widgets/Fonts.h"
#include "ui/widgets/Theme.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

// The two call-out forms that edit offset targets and display ranges: their number rules, sizes
// and layout, what each button and key hands to the caller, and how they look in both languages.
using namespace editortest;

namespace
{
// Builds a juce::String from a UTF-8 literal; every Japanese label below goes through it.
juce::String u8 (const char* text)
{
    return juce::String (juce::CharPointer_UTF8 (text));
}

// Seven labels in the order the Texts aggregate takes them: title, Name, Min, Max, Delete, Cancel,
// OK. Only the title depends on existing, and "OK" is the same in both languages.
OffsetTargetEditPopup::Texts targetTexts (bool japanese, bool existing)
{
    if (japanese)
        return { u8 (existing ? "ターゲットを編集" : "新しいターゲット"), u8 ("名前"), u8 ("最小"), u8 ("最大"),
                 u8 ("削除"), u8 ("キャンセル"), "OK" };

    return { existing ? "Edit Target" : "New Target", "Name", "Min", "Max", "Delete", "Cancel", "OK" };
}

// Seven labels: title, Min, Max, Reset, Cancel, OK and the unit. The unit defaults to LUFS and is
// passed as dBFS for the spectrum-like cases; index 0 is the title, which the render test
// overwrites.
RangeEditPopup::Texts rangeTexts (bool japanese, const juce::String& unit = "LUFS")
{
    if (japanese)
        return { u8 ("LUFS表示範囲"), u8 ("最小"), u8 ("最大"), u8 ("リセット"), u8 ("キャンセル"), "OK", unit };

    return { "LUFS Display Range", "Min", "Max", "Reset", "Cancel", "OK", unit };
}

// The provider answers the same lo..hi at every tilt and appends each requested tilt to askedTilts
// when one is given. The vector is captured by pointer, so it must outlive the provider.
RangeEditPopup::AutoProvider fixedRange (float lo, float hi, std::vector<float>* askedTilts = nullptr)
{
    return [=] (float tilt) -> std::optional<std::pair<float, float>>
    {
        if (askedTilts != nullptr)
            askedTilts->push_back (tilt);
        return std::pair (lo, hi);
    };
}

// A call-out box inside a plain parent, as the window shows one; nothing here needs a display.
// The box closes asynchronously, as the framework's dismissal does.
struct BoxedPopup
{
    // The 600x400 parent gives the box room to place itself beside the 20x10 anchor near the top
    // middle. The content is passed by reference, so the popup must outlive this object.
    explicit BoxedPopup (juce::Component& content)
    {
        parent.setSize (600, 400);
        box = std::make_unique<juce::CallOutBox> (content, juce::Rectangle<int> (280, 10, 20, 10), &parent);
    }

    // Pumps messages first so that a dismissal posted by a click has run; returns true once the
    // box is hidden.
    bool closed()
    {
        pumpMessages (20);
        return ! box->isVisible();
    }

    juce::Component parent;
    std::unique_ptr<juce::CallOutBox> box;
};

// Returns whether the editor consumed the key.
bool typeKey (juce::TextEditor& editor, const juce::KeyPress& key)
{
    const auto used = pressKey (editor, key);
    // The editor reports edits, Return and Escape through its message queue.
    pumpMessages (20);
    return used;
}
} // namespace

//==============================================================================
TEST (EditPopups, NumbersParseAndFormatAsOneTable)
{
    struct ParseCase
    {
        const char* text;
        std::optional<float> value;
    };

    // A leading sign and surrounding spaces are accepted. After the first number, a second point
    // or sign ends the reading, so "1.2.3" is 1.2 and "4-2" is 4. A letter, as in "1e3" or "3 dB",
    // rejects the whole text.
    const std::vector<ParseCase> parsed {
        { "3", 3.0f },
        { "+3", 3.0f },
        { " -12.5 ", -12.5f },
        { "1.2.3", 1.2f },
        { ".5", 0.5f },
        { "-.5", -0.5f },
        { "5.", 5.0f },
        { "4-2", 4.0f },
        { "0", 0.0f },
        // Nothing that names no digit may read as 0 dB.
        { "", std::nullopt },
        { "   ", std::nullopt },
        { "-", std::nullopt },
        { ".", std::nullopt },
        { "-.", std::nullopt },
        { "+", std::nullopt },
        { "--", std::nullopt },
        { "+.", std::nullopt },
        { "..", std::nullopt },
        { "-+", std::nullopt },
        { "-+3", std::nullopt },
        { "1e3", std::nullopt },
        { "3 dB", std::nullopt },
        { "9", 9.0f },
    };

    for (const auto& c : parsed)
    {
        SCOPED_TRACE (testing::Message() << "parse \"" << c.text << "\"");
        const auto value = parseNumber (c.text);
        // ASSERT rather than EXPECT, so a wrong presence stops before an empty optional is
        // dereferenced.
        ASSERT_EQ (value.has_value(), c.value.has_value());
        if (value.has_value())
        {
            EXPECT_FLOAT_EQ (*value, *c.value);
        }
    }

    // Pasted text is not held to six characters.
    EXPECT_FALSE (parseNumber (juce::String::repeatedString ("9", 400)).has_value());

    struct FormatCase
    {
        float value;
        const char* text;
    };

    // Rounds to one decimal and drops a trailing .0: 2.96 gives "3", 2.94 gives "2.9", -5.96 gives
    // "-6", and -0.04 gives "0" with no minus sign.
    for (const auto& c : std::vector<FormatCase> {
             { 2.96f, "3" }, { -36.0f, "-36" }, { -0.04f, "0" }, { 4.5f, "4.5" }, { -2.5f, "-2.5" },
             { 0.0f, "0" }, { 50.0f, "50" }, { -90.0f, "-90" }, { 2.94f, "2.9" }, { -5.96f, "-6" } })
    {
        SCOPED_TRACE (testing::Message() << "format " << c.value);
        EXPECT_EQ (RangeEditPopup::formatValue (c.value), c.text);
    }
}

//==============================================================================
TEST (RangeEditPopup, SizeAndLayoutFollowTheRowsAndTheTitleLanguage)
{
    // Collects framework assertions raised while the popups are built and laid out; the log must
    // be empty at the end.
    AssertionLog assertions;

    // All sixteen combinations of language and optional rows.
    for (const bool japanese : { false, true })
        for (const bool withTilt : { false, true })
            for (const bool withSmoothing : { false, true })
                for (const bool withAuto : { false, true })
                {
                    SCOPED_TRACE (testing::Message() << (japanese ? "Japanese" : "English") << (withTilt ? ", tilt" : "")
                                                     << (withSmoothing ? ", smoothing" : "")
                                                     << (withAuto ? ", auto" : ""));
                    RangeEditPopup popup (-36.0f, 0.0f, -36.0f, 0.0f, rangeTexts (japanese),
                                          withTilt ? std::optional (4.5f) : std::nullopt,
                                          withSmoothing ? std::optional (0.5f) : std::nullopt);
                    if (withAuto)
                        popup.setAutoProvider (fixedRange (-60.0f, 0.0f));

                    // The Japanese title line is 14 px tall, the English one 12 px.
                    const auto title = japanese ? 14 : 12;
                    // Expected height is the title plus 134, plus 32 for each of the tilt and
                    // smoothing rows and 40 for the AUTO row. Example: English with all three rows
                    // gives 12 + 134 + 32 + 32 + 40 = 250.
                    const auto rows = 134 + (withTilt ? 32 : 0) + (withSmoothing ? 32 : 0) + (withAuto ? 40 : 0);
                    EXPECT_EQ (popup.getWidth(), 232);
                    EXPECT_EQ (popup.getHeight(), title + rows);
                    EXPECT_EQ (popup.preferredHeight(), title + rows);

                    // Columns 65 wide at 12, 83 and 154 (the third 66 wide); 12 px under the buttons.
                    const auto minY = 12 + title + 12;
                    // Min and Max keep their place whatever optional rows follow; only the rows
                    // below them and the buttons move.
                    EXPECT_EQ (popup.minEditor.getBounds(), juce::Rectangle<int> (83, minY, 65, 26));
                    EXPECT_EQ (popup.maxEditor.getBounds(), juce::Rectangle<int> (83, minY + 32, 65, 26));
                    // The buttons are pinned 12 px above the bottom edge, so their y changes with
                    // the optional rows.
                    const auto buttonsY = popup.getHeight() - 12 - 28;
                    EXPECT_EQ (popup.resetButton.getBounds(), juce::Rectangle<int> (12, buttonsY, 65, 28));
                    EXPECT_EQ (popup.cancelButton.getBounds(), juce::Rectangle<int> (83, buttonsY, 65, 28));
                    EXPECT_EQ (popup.okButton.getBounds(), juce::Rectangle<int> (154, buttonsY, 66, 28));

                    // An optional row becomes a child only when its opening value was given; AUTO
                    // needs a provider.
                    EXPECT_EQ (popup.tiltEditor.getParentComponent() != nullptr, withTilt);
                    EXPECT_EQ (popup.smoothingEditor.getParentComponent() != nullptr, withSmoothing);
                    EXPECT_EQ (popup.autoButton.getParentComponent() != nullptr && popup.autoButton.isVisible(), withAuto);

                    if (withTilt)
                    {
                        // Tilt takes the third 32 px row, below Min and Max.
                        EXPECT_EQ (popup.tiltEditor.getBounds(), juce::Rectangle<int> (83, minY + 64, 65, 26));
                    }
                    if (withAuto)
                    {
                        // AUTO spans all three columns (208 = 232 - 2 * 12) and sits 40 px above
                        // the buttons.
                        EXPECT_EQ (popup.autoButton.getBounds(), juce::Rectangle<int> (12, buttonsY - 40, 208, 28));
                    }
                }

    EXPECT_TRUE (assertions.failures().empty());
}

TEST (RangeEditPopup, OkHandsOverTheFieldsInOrderAndCloses)
{
    struct Case
    {
        const char* name;
        const char* min;
        const char* max;
        const char* tilt;
        const char* smoothing;
        std::vector<std::string> calls;
    };

    // Opened at -36..0 with a tilt of 4.5 and a smoothing of 0.5.
    const std::vector<Case> cases {
        { "as opened", "-36", "0", "4.5", "50", { "apply -36 0", "tilt 4.5", "smoothing 0.5" } },
        { "typed values", "-48", "-6", "6", "75", { "apply -48 -6", "tilt 6", "smoothing 0.75" } },
        { "no ordering here", "-3", "-40", "1", "0", { "apply -3 -40", "tilt 1", "smoothing 0" } },
        { "unparsable fields fall back", "-", ".", "", "--", { "apply -36 0", "tilt 4.5", "smoothing 0.5" } },
    };

    // Smoothing is typed as a percentage and passed on as a fraction (75 gives 0.75). Min above
    // Max is passed on unchanged, and a field with no digit falls back to its opening value.
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // The display limits -90..0 are the targets for Reset; OK never uses them.
        RangeEditPopup popup (-36.0f, 0.0f, -90.0f, 0.0f, rangeTexts (false, "dBFS"), 4.5f, 0.5f);
        BoxedPopup boxed (popup);
        std::vector<std::string> calls;
        // ostream prints -36.0f as "-36" and 0.75f as "0.75", which matches the expected strings.
        const auto number = [] (float v)
        {
            std::ostringstream text;
            text << v;
            return text.str();
        };
        popup.onApply = [&] (float lo, float hi) { calls.push_back ("apply " + number (lo) + " " + number (hi)); };
        popup.onTilt = [&] (float tilt) { calls.push_back ("tilt " + number (tilt)); };
        popup.onSmoothing = [&] (float s) { calls.push_back ("smoothing " + number (s)); };

        // The opening smoothing of 0.5 is shown as the percentage 50.
        EXPECT_EQ (popup.smoothingEditor.getText(), "50");
        popup.minEditor.setText (c.min, false);
        popup.maxEditor.setText (c.max, false);
        popup.tiltEditor.setText (c.tilt, false);
        popup.smoothingEditor.setText (c.smoothing, false);
        // Calls the click handler directly, so no mouse events or screen are needed.
        popup.okButton.onClick();

        // Also checks the order: onApply, then onTilt, then onSmoothing.
        EXPECT_EQ (calls, c.calls);
        EXPECT_TRUE (boxed.closed());
    }

    // Without the optional rows their callbacks are never called.
    RangeEditPopup plain (-30.0f, -6.0f, -30.0f, -6.0f, rangeTexts (false), std::nullopt, std::nullopt);
    std::vector<std::string> calls;
    plain.onApply = [&] (float, float) { calls.push_back ("apply"); };
    plain.onTilt = [&] (float) { calls.push_back ("tilt"); };
    plain.onSmoothing = [&] (float) { calls.push_back ("smoothing"); };
    plain.okButton.onClick();
    EXPECT_EQ (calls, std::vector<std::string> { "apply" });
}

TEST (RangeEditPopup, ResetCancelAndAutoOnlyRewriteTheFields)
{
    // Opened at -48..-12 with display limits -90..0, a tilt of 7 and a smoothing of 0.25.
    RangeEditPopup popup (-48.0f, -12.0f, -90.0f, 0.0f, rangeTexts (false, "dBFS"), 7.0f, 0.25f);
    BoxedPopup boxed (popup);
    std::vector<float> askedTilts;
    popup.setAutoProvider (fixedRange (-72.04f, -5.5f, &askedTilts));
    int applied = 0;
    popup.onApply = [&] (float, float) { ++applied; };
    popup.onTilt = [&] (float) { ++applied; };
    popup.onSmoothing = [&] (float) { ++applied; };

    // setAutoProvider asks the provider once, at the opening tilt, to decide whether AUTO is
    // enabled.
    EXPECT_EQ (askedTilts, std::vector<float> { 7.0f }) << "enabled by a range at the initial tilt";
    EXPECT_TRUE (popup.autoButton.isEnabled());

    // AUTO asks at the tilt as typed.
    popup.tiltEditor.setText ("6", false);
    popup.autoButton.onClick();
    EXPECT_EQ (askedTilts.back(), 6.0f);
    // -72.04 is shown rounded to one decimal, with the .0 dropped.
    EXPECT_EQ (popup.minEditor.getText(), "-72");
    EXPECT_EQ (popup.maxEditor.getText(), "-5.5");

    // An unparsable tilt asks at the initial one.
    popup.tiltEditor.setText ("-", false);
    popup.autoButton.onClick();
    EXPECT_EQ (askedTilts.back(), 7.0f);

    // Reset sets Min and Max to the display limits. Tilt and smoothing go to 4.5 and 50, not to
    // their opening values of 7 and 25.
    popup.resetButton.onClick();
    EXPECT_EQ (popup.minEditor.getText(), "-90");
    EXPECT_EQ (popup.maxEditor.getText(), "0");
    EXPECT_EQ (popup.tiltEditor.getText(), "4.5");
    EXPECT_EQ (popup.smoothingEditor.getText(), "50");

    // "+" cannot be typed here, nor a seventh character.
    popup.minEditor.setText ({}, false);
    // The filter drops '+' and 'x' and stops at six characters: "-12.5" plus "6" is kept and the
    // final "7" is lost.
    popup.minEditor.insertTextAtCaret ("+-12.5x67");
    EXPECT_EQ (popup.minEditor.getText(), "-12.56");

    popup.cancelButton.onClick();
    EXPECT_TRUE (boxed.closed());
    // AUTO, Reset and Cancel together called none of the three callbacks.
    EXPECT_EQ (applied, 0);
}

TEST (RangeEditPopup, AutoStaysDisabledWithoutARangeAndLeavesTheFieldsAlone)
{
    struct Case
    {
        const char* name;
        std::optional<float> tilt;
        float rangeAt; // the only tilt with a range
        bool enabled;
    };

    // Without a tilt row, the popup asks the provider at tilt 0.
    for (const auto& c : std::vector<Case> { { "no range at the initial tilt", 4.5f, 9.0f, false },
                                             { "a range at the initial tilt", 4.5f, 4.5f, true },
                                             { "no tilt row asks at 0", std::nullopt, 0.0f, true } })
    {
        SCOPED_TRACE (c.name);
        RangeEditPopup popup (-30.0f, -6.0f, -30.0f, -6.0f, rangeTexts (false), c.tilt, std::nullopt);
        const auto rangeAt = c.rangeAt;
        // Answers only at exactly rangeAt, so the enabled state shows which tilt the popup asked
        // about.
        popup.setAutoProvider ([rangeAt] (float tilt) -> std::optional<std::pair<float, float>>
                               {
                                   if (tilt == rangeAt)
                                       return std::pair (-42.0f, -12.0f);
                                   return std::nullopt;
                               });
        EXPECT_EQ (popup.autoButton.isEnabled(), c.enabled);

        // Tilt 2 has no range, so AUTO leaves Min and Max as opened even when the button is
        // enabled.
        if (c.tilt.has_value())
        {
            popup.tiltEditor.setText ("2", false);
            popup.autoButton.onClick();
            EXPECT_EQ (popup.minEditor.getText(), "-30");
            EXPECT_EQ (popup.maxEditor.getText(), "-6");
        }
    }
}

//==============================================================================
TEST (OffsetTargetEditPopup, SizeLayoutAndFieldsOfANewAndAnExistingTarget)
{
    AssertionLog assertions;

    for (const bool japanese : { false, true })
        for (const bool existing : { false, true })
        {
            SCOPED_TRACE (testing::Message() << (japanese ? "Japanese" : "English") << (existing ? ", existing" : ", new"));
            // A new target opens with an empty name.
            OffsetTargetEditPopup popup (existing ? "Main" : "", -2.0f, 2.0f, existing, targetTexts (japanese, existing));

            const auto title = japanese ? 14 : 12;
            EXPECT_EQ (popup.getWidth(), 272);
            // Height is the title plus 166; this popup has no optional rows.
            EXPECT_EQ (popup.getHeight(), 166 + title);

            // Columns 78 wide at 12, 96 and 180 (the third 80 wide); the name spans two of them.
            const auto y = 12 + title + 12;
            // The name spans the second and third columns: 78 + 6 + 80 = 164.
            EXPECT_EQ (popup.nameEditor.getBounds(), juce::Rectangle<int> (96, y, 164, 26));
            EXPECT_EQ (popup.minEditor.getBounds(), juce::Rectangle<int> (96, y + 32, 78, 26));
            EXPECT_EQ (popup.maxEditor.getBounds(), juce::Rectangle<int> (96, y + 64, 78, 26));
            // The buttons sit 102 px below the first field: two 32 px row steps, the 26 px field
            // and a 12 px gap.
            EXPECT_EQ (popup.deleteButton.getBounds(), juce::Rectangle<int> (12, y + 102, 78, 28));
            EXPECT_EQ (popup.cancelButton.getBounds(), juce::Rectangle<int> (96, y + 102, 78, 28));
            EXPECT_EQ (popup.okButton.getBounds(), juce::Rectangle<int> (180, y + 102, 80, 28));
            EXPECT_EQ (popup.getHeight() - popup.okButton.getBottom(), 12);

            // Delete is shown only for an existing target.
            EXPECT_EQ (popup.deleteButton.isVisible(), existing);
            // Unlike the range popup, the opening values keep one decimal, so -2 shows as "-2.0".
            EXPECT_EQ (popup.minEditor.getText(), "-2.0");
            EXPECT_EQ (popup.maxEditor.getText(), "2.0");
            EXPECT_EQ (popup.okButton.getButtonText(), "OK");
        }

    // The numeric fields take six characters of digits, points and signs; the name 24 of any kind.
    OffsetTargetEditPopup popup ("", -2.0f, 2.0f, false, targetTexts (false, false));
    popup.minEditor.setText ({}, false);
    // Letters are dropped but '+' is kept, unlike in the range popup: "+1.5dB-2" becomes "+1.5-2",
    // six characters.
    popup.minEditor.insertTextAtCaret ("+1.5dB-2");
    EXPECT_EQ (popup.minEditor.getText(), "+1.5-2");
    // Thirty characters are typed and only 24 are kept.
    popup.nameEditor.insertTextAtCaret (juce::String::repeatedString ("Ab ", 10));
    EXPECT_EQ (popup.nameEditor.getText().length(), 24);

    EXPECT_TRUE (assertions.failures().empty());
}

TEST (OffsetTargetEditPopup, SavesWhatWasTypedWithTheOpeningValuesAsFallBacks)
{
    struct Case
    {
        const char* name;
        const char* min;
        const char* max;
        float savedMin;
        float savedMax;
    };

    // Opened at -10..-5: the popup orders and checks nothing, the save callback does.
    const std::vector<Case> cases {
        { "as opened", "-10.0", "-5.0", -10.0f, -5.0f },
        { "a cleared Min", "", "-5.0", -10.0f, -5.0f },
        { "signs and extra points", "+3", "1.2.3", 3.0f, 1.2f },
        { "a sign or a point alone", "-", ".", -10.0f, -5.0f },
        { "out of order and range", "40", "-40", 40.0f, -40.0f },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // The name has surrounding spaces, which shows that onSave receives it untrimmed.
        OffsetTargetEditPopup popup ("  Harmony ", -10.0f, -5.0f, true, targetTexts (false, true));
        BoxedPopup boxed (popup);
        std::vector<std::tuple<juce::String, float, float>> saved;
        // Returning true accepts the save, which lets the box close.
        popup.onSave = [&] (const juce::String& name, float lo, float hi)
        {
            saved.emplace_back (name, lo, hi);
            return true;
        };

        // Each field is parsed on its own and falls back to its opening value when it has no
        // digit.
        popup.minEditor.setText (c.min, false);
        popup.maxEditor.setText (c.max, false);
        popup.okButton.onClick();

        ASSERT_EQ (saved.size(), 1u);
        EXPECT_EQ (std::get<0> (saved[0]), "  Harmony ") << "the name as typed";
        EXPECT_FLOAT_EQ (std::get<1> (saved[0]), c.savedMin);
        EXPECT_FLOAT_EQ (std::get<2> (saved[0]), c.savedMax);
        EXPECT_TRUE (boxed.closed());
    }
}

TEST (OffsetTargetEditPopup, KeysAndButtonsThatCloseTheBox)
{
    using Action = std::function<void (OffsetTargetEditPopup&)>;

    struct Case
    {
        const char* name;
        Action act;
        bool accepts; // what the save callback answers
        int saves;
        bool closes;
    };

    // Return in the name or in Max acts as OK, and Escape and Cancel close the box without calling
    // onSave. A refused save keeps the box open.
    const std::vector<Case> cases {
        { "OK, accepted", [] (OffsetTargetEditPopup& p) { p.okButton.onClick(); }, true, 1, true },
        { "OK, refused", [] (OffsetTargetEditPopup& p) { p.okButton.onClick(); }, false, 1, false },
        { "Return in the name", [] (OffsetTargetEditPopup& p) { typeKey (p.nameEditor, juce::KeyPress (juce::KeyPress::returnKey)); }, true, 1, true },
        { "Return in Max, refused", [] (OffsetTargetEditPopup& p) { typeKey (p.maxEditor, juce::KeyPress (juce::KeyPress::returnKey)); }, false, 1, false },
        { "Escape in Min", [] (OffsetTargetEditPopup& p) { typeKey (p.minEditor, juce::KeyPress (juce::KeyPress::escapeKey)); }, true, 0, true },
        { "Cancel", [] (OffsetTargetEditPopup& p) { p.cancelButton.onClick(); }, true, 0, true },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        OffsetTargetEditPopup popup ("Main", -2.0f, 2.0f, true, targetTexts (false, true));
        BoxedPopup boxed (popup);
        int saves = 0;
        // Copied so the callback captures a value rather than a reference into the case.
        const auto accepts = c.accepts;
        popup.onSave = [&saves, accepts] (const juce::String&, float, float)
        {
            ++saves;
            return accepts;
        };

        c.act (popup);
        EXPECT_EQ (boxed.closed(), c.closes);
        EXPECT_EQ (saves, c.saves);
    }

    // Without a save callback OK just closes.
    OffsetTargetEditPopup popup ("Main", -2.0f, 2.0f, true, targetTexts (false, true));
    BoxedPopup boxed (popup);
    popup.okButton.onClick();
    EXPECT_TRUE (boxed.closed());
}

TEST (OffsetTargetEditPopup, DeleteCallsBackOnceTheBoxIsClosing)
{
    // Held in a unique_ptr so the callback can destroy the popup in the middle of the click.
    auto popup = std::make_unique<OffsetTargetEditPopup> ("Main", -2.0f, 2.0f, true, targetTexts (false, true));
    BoxedPopup boxed (*popup);
    std::vector<std::string> events;

    // Records the call, queues a probe of the box's visibility, then destroys the popup.
    popup->onDelete = [&]
    {
        events.push_back ("delete");
        // Runs after every message posted before the callback: the box's dismissal among them.
        juce::MessageManager::callAsync ([&] { events.push_back (boxed.box->isVisible() ? "box open" : "box closed"); });
        // The caller may take the popup down; the click must not touch it afterwards.
        popup.reset();
    };

    popup->deleteButton.onClick();
    // The click returned without touching the destroyed popup.
    EXPECT_EQ (popup, nullptr);
    pumpMessages (20);
    // The probe found the box hidden, so the dismissal was posted before onDelete ran.
    EXPECT_EQ (events, (std::vector<std::string> { "delete", "box closed" }));
}

TEST (OffsetTargetEditPopup, ARefusedSaveMarksTheNameRedUntilItIsEdited)
{
    AssertionLog assertions;
    // The colour of the refused-name mark, compared against rendered pixels.
    const juce::Colour red (0xffcc4444);
    const juce::Colour accent (trw::ui::colours::accent);

    OffsetTargetEditPopup popup ("Main", -2.0f, 2.0f, true, targetTexts (false, true));
    popup.onSave = [] (const juce::String&, float, float) { return false; };
    // The name takes the keyboard focus, which only a component on screen can have.
    OnScreen screen (popup);
    popup.okButton.grabKeyboardFocus();

    const auto field = popup.nameEditor.getBounds();
    // The middle of the name field's top edge, where the outline is drawn.
    const auto topEdge = field.getPosition().translated (field.getWidth() / 2, 0);
    // Before any save the outline has the plain border colour.
    EXPECT_TRUE (sameColour (pixelAt (render (popup), topEdge), juce::Colour (trw::ui::colours::border)));

    popup.okButton.onClick();
    // A refused save moves the keyboard focus to the name.
    EXPECT_TRUE (popup.nameEditor.hasKeyboardFocus (false));
    auto image = render (popup);
    EXPECT_TRUE (sameColour (pixelAt (image, topEdge), red)) << uitest::hex (pixelAt (image, topEdge));
    EXPECT_TRUE (sameColour (pixelAt (image, topEdge.translated (0, 1)), red)) << "the focused outline is 2 px";
    const auto marked = image;

    // One typed character brings the normal, focused outline back.
    EXPECT_TRUE (typeKey (popup.nameEditor, juce::KeyPress ('x', 0, 'x')));
    image = render (popup);
    EXPECT_TRUE (sameColour (pixelAt (image, topEdge), accent)) << uitest::hex (pixelAt (image, topEdge));
    // The stored outline colour is still the border colour, so neither the red nor the accent was
    // written into outlineColourId.
    EXPECT_EQ (popup.nameEditor.findColour (juce::TextEditor::outlineColourId), juce::Colour (trw::ui::colours::border));

    // Writes the marked and the restored renders to one sheet for visual review.
    uitest::writeSheet ("offset-target-refused-name.png", { marked, image }, 3);
    EXPECT_TRUE (assertions.failures().empty());
}

TEST (OffsetTargetEditPopup, AJapaneseNameIsShownInTheJapaneseFace)
{
    // A name written in Japanese characters is set in the Japanese typeface.
    OffsetTargetEditPopup popup (u8 ("ハモリ"), -10.0f, -5.0f, true, targetTexts (true, true));
    EXPECT_EQ (popup.nameEditor.getFont().getTypefacePtr(), trw::ui::japaneseTypeface());

    // With a change notification and a pumped message loop, a Latin name switches the field back
    // to the DIN typeface.
    popup.nameEditor.setText ("Harmony", true);
    pumpMessages (20);
    EXPECT_EQ (popup.nameEditor.getFont().getTypefacePtr(), trw::ui::dinTypeface());
}

//==============================================================================
TEST (EditPopups, RendersInBothLanguages)
{
    AssertionLog assertions;

    for (const bool japanese : { false, true })
    {
        std::vector<juce::Image> targets;
        std::vector<juce::Image> ranges;

        for (const bool existing : { false, true })
        {
            OffsetTargetEditPopup popup (existing ? (japanese ? u8 ("ハモリ") : juce::String ("Harmony")) : juce::String(),
                                         existing ? -10.0f : -2.0f, existing ? -5.0f : 2.0f, existing,
                                         targetTexts (japanese, existing));
            targets.push_back (render (popup));
        }

        RangeEditPopup meters (-36.0f, 0.0f, -36.0f, 0.0f, rangeTexts (japanese), std::nullopt, std::nullopt);
        ranges.push_back (render (meters));

        RangeEditPopup history (-30.0f, -6.0f, -30.0f, -6.0f, rangeTexts (japanese), std::nullopt, std::nullopt);
        history.setAutoProvider (fixedRange (-36.0f, -6.0f));
        ranges.push_back (render (history));

        auto spectrumTexts = rangeTexts (japanese, "dBFS");
        // Overwrites the title (index 0) to render a third variant.
        spectrumTexts[0] = "DISPLAY";
        RangeEditPopup spectrum (-90.0f, 0.0f, -90.0f, 0.0f, spectrumTexts, 4.5f, 0.5f);
        // This provider never has a range, so the popup is rendered with AUTO disabled.
        spectrum.setAutoProvider ([] (float) { return std::optional<std::pair<float, float>>(); });
        ranges.push_back (render (spectrum));

        for (const auto& image : targets)
        {
            // The background and the 1 px border.
            EXPECT_TRUE (sameColour (image.getPixelAt (0, 0), juce::Colour (trw::ui::colours::border)));
            EXPECT_TRUE (sameColour (image.getPixelAt (4, image.getHeight() / 2), juce::Colour (trw::ui::colours::field)));
        }

        const juce::String language (japanese ? "-ja" : "-en");
        // One sheet per language and popup kind, with the images side by side.
        uitest::writeSheet ("offset-target-popups" + language + ".png", targets, 2, uitest::Arrangement::sideBySide);
        uitest::writeSheet ("range-edit-popups" + language + ".png", ranges, 2, uitest::Arrangement::sideBySide);
    }

    EXPECT_TRUE (assertions.failures().empty());
}
