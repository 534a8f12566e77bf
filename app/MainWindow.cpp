/*
 * Builds the application's window around a Content component that stacks the device strip on the
 * processor's own editor. The window owns Content and Content owns the editor, while the processor
 * and the device manager are only referenced and must outlive both. Device changes arrive as
 * change messages that rewrite the strip's label.
 */
#include "MainWindow.h"

namespace tessavore::app
{
namespace
{
juce::String describeDevice (juce::AudioDeviceManager& deviceManager)
{
    auto* device = deviceManager.getCurrentAudioDevice();

    // The manager returns null while no device is open.
    if (device == nullptr)
        return "No audio device";

    return device->getTypeName() + ": " + device->getName() + ", "
           + juce::String (juce::roundToInt (device->getCurrentSampleRate())) + " Hz, "
           + juce::String (device->getCurrentBufferSizeSamples()) + " samples a block";
}
} // namespace

/** The device strip over the editor. */
class MainWindow::Content final : public juce::Component,
                                  private juce::ChangeListener
{
public:
    // The processor must have an editor, because the pointer is used unchecked from here on.
    Content (juce::AudioProcessor& processor, juce::AudioDeviceManager& deviceManagerToUse)
        : deviceManager (deviceManagerToUse),
          editor (processor.createEditorIfNeeded())
    {
        settingsButton.onClick = [this]
        { showDeviceSettings(); };
        addAndMakeVisible (settingsButton);
        addAndMakeVisible (deviceLabel);
        addAndMakeVisible (*editor);

        deviceManager.addChangeListener (this);
        // Change messages only report later changes, so the label needs its first text here.
        updateDeviceLabel();
        // Comes last because it runs resized(), which lays out the children. A 760 x 600 editor
        // gives 760 x 630.
        setSize (editor->getWidth(), editor->getHeight() + deviceStripHeight);
    }

    ~Content() override
    {
        deviceManager.removeChangeListener (this);
    }

    juce::AudioProcessorEditor& getEditor() { return *editor; }

    void paint (juce::Graphics& g) override
    {
        g.fillAll (getLookAndFeel().findColour (juce::ResizableWindow::backgroundColourId));
    }

    void resized() override
    {
        // removeFromTop() cuts a temporary copy, so the editor's bounds are trimmed separately
        // below. At a width of 760 the strip is 752 x 24 after the margins, leaving 622 for the
        // label beside the button.
        auto strip = getLocalBounds().removeFromTop (deviceStripHeight).reduced (4, 3);
        settingsButton.setBounds (strip.removeFromRight (130));
        deviceLabel.setBounds (strip);
        editor->setBounds (getLocalBounds().withTrimmedTop (deviceStripHeight));
    }

private:
    void changeListenerCallback (juce::ChangeBroadcaster*) override { updateDeviceLabel(); }

    void updateDeviceLabel() { deviceLabel.setText (describeDevice (deviceManager), juce::dontSendNotification); }

    void showDeviceSettings()
    {
        // Up to two inputs and two outputs, shown as stereo pairs, without MIDI options.
        auto selector = std::make_unique<juce::AudioDeviceSelectorComponent> (deviceManager, 0, 2, 0, 2, false, false, true, false);
        selector->setSize (500, 360);

        juce::DialogWindow::LaunchOptions dialog;
        // The dialog takes ownership, since launchAsync() returns while it is still open.
        dialog.content.setOwned (selector.release());
        dialog.dialogTitle = "Audio device";
        dialog.dialogBackgroundColour = getLookAndFeel().findColour (juce::ResizableWindow::backgroundColourId);
        dialog.escapeKeyTriggersCloseButton = true;
        dialog.useNativeTitleBar = true;
        dialog.resizable = false;
        dialog.launchAsync();
    }

    juce::AudioDeviceManager& deviceManager;
    juce::TextButton settingsButton { "Audio settings..." };
    juce::Label deviceLabel;
    std::unique_ptr<juce::AudioProcessorEditor> editor;
};

//==============================================================================
MainWindow::MainWindow (juce::AudioProcessor& processor, juce::AudioDeviceManager& deviceManager, std::function<void()> onCloseToUse)
    : juce::DocumentWindow ("TESSAVORE", juce::Colours::black, juce::DocumentWindow::minimiseButton | juce::DocumentWindow::closeButton),
      onClose (std::move (onCloseToUse))
{
    setUsingNativeTitleBar (true);
    // Passing true sizes the window to Content, which the centring below relies on.
    setContentOwned (std::make_unique<Content> (processor, deviceManager).release(), true);

    // The window resizes within the editor's own limits, plus the strip.
    if (const auto* limits = getEditor().getConstrainer())
    {
        setResizable (true, false);
        // A minimum editor height of 400 becomes 430 for the window.
        setResizeLimits (limits->getMinimumWidth(), limits->getMinimumHeight() + deviceStripHeight, limits->getMaximumWidth(), limits->getMaximumHeight() + deviceStripHeight);
    }
    centreWithSize (getWidth(), getHeight());
    setVisible (true);
}

MainWindow::~MainWindow()
{
    // Deletes Content and its editor while this object's own members still exist.
    clearContentComponent();
}

void MainWindow::closeButtonPressed()
{
    // Neither hides nor deletes the window. The callback must not be empty, or the call throws.
    onClose();
}

juce::AudioProcessorEditor& MainWindow::getEditor()
{
    // The unchecked cast holds only between setContentOwned() and clearContentComponent().
    return static_cast<Content*> (getContentComponent())->getEditor();
}
} // namespace tessavore::app
