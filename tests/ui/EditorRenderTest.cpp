#include "plugin/TarrowinProcessor.h"
#include "ui/editor/TarrowinEditor.h"

#include <gtest/gtest.h>

// Renders the window in-process, with no display, and writes it where a developer can look.
TEST (EditorRender, WindowRendersAtItsBaseSize)
{
    TarrowinProcessor processor;
    std::unique_ptr<juce::AudioProcessorEditor> editor (processor.createEditor());
    ASSERT_NE (editor, nullptr);

    EXPECT_EQ (editor->getComponentID(), "tarrowin-editor");
    EXPECT_EQ (editor->getWidth(), TarrowinEditor::baseWidth);
    EXPECT_EQ (editor->getHeight(), TarrowinEditor::baseHeight);

    const auto image = editor->createComponentSnapshot (editor->getLocalBounds(), true, 1.0f);
    ASSERT_TRUE (image.isValid());
    EXPECT_EQ (image.getWidth(), TarrowinEditor::baseWidth);

    // Something is drawn: the background and the brand text differ.
    EXPECT_NE (image.getPixelAt (2, 2), image.getPixelAt (40, 50));

    const auto folder = juce::File (OSTREVAN_UI_OUTPUT_DIR);
    ASSERT_TRUE (folder.createDirectory());
    const auto file = folder.getChildFile ("editor.png");
    file.deleteFile();

    juce::FileOutputStream stream (file);
    ASSERT_TRUE (stream.openedOk());
    juce::PNGImageFormat png;
    EXPECT_TRUE (png.writeImageToStream (image, stream));
}
