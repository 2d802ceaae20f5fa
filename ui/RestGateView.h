// The scrolling display of the gate: over the last one, two or four seconds,
// the detector level (light green), the gain (blue) and the threshold
// (yellow). It pulls the gate's meter events from the engine on its own
// timer, keeps up to four seconds of them and places them on a time axis
// that follows the interface clock (HvHighResSeconds), so each event's age is
// its distance behind the newest event plus the time since that event was
// read. Message thread only; log tag "RestGateView".
#pragma once

#include "HvMeters.h"
#include "MeterFifo.h"

#include <juce_gui_basics/juce_gui_basics.h>

class HvProcessor;

// What the display needs of its editor.
class RestGateEditor
{
public:
    virtual ~RestGateEditor() = default;
    virtual bool isGateEnabled() = 0;
    virtual HvProcessor& getProcessor() = 0;
    virtual int getViewOption() = 0;
    // The axis choices, 0..2 (see VlmGateAxisChoice).
    virtual int getGateVertAxis() = 0;
    virtual int getGateHorizAxis() = 0;
};

// The one reading of a stored axis choice, for the display, its label
// strips and its menus alike: 0, 1 or 2 as stored, anything else the
// default 0.
int VlmGateAxisChoice(int stored);

class RestGateView : public juce::Component, public juce::Timer
{
public:
    // Events per read; a full batch is followed at once by another.
    static const int kReadBatch = 200;
    // Events stay this long, whatever range is shown.
    static constexpr double kHeldSeconds = 4.0;
    // A wall clock this far ahead of the engine's event clock starts afresh.
    static constexpr double kMaxTimeJump = 0.25;

    static const juce::uint32 kLevelColour = 0xff95ff9c;
    static const juce::uint32 kGainColour = 0xff0078ff;
    static const juce::uint32 kThresholdColour = 0xffffff00;

    explicit RestGateView(RestGateEditor& owner);
    ~RestGateView() override;

    // The plot inside the display; recomputes both axes.
    void setPlotArea(int x, int y, int width, int height);
    juce::Rectangle<int> getPlotArea() const { return { plotX, plotY, plotWidth, plotHeight }; }
    void updateTimeAxis();
    void updateLevelAxis();
    const HvRange& getTimeAxis() const { return timeAxis; }
    const HvRange& getLevelAxis() const { return levelAxis; }

    void timerCallback() override;
    void paint(juce::Graphics& g) override;
    void resized() override {}
    void clearEvents();

    const juce::Array<MeterEvent>& getEvents() const { return events; }
    int getEventsRead() const { return eventsRead; }
    int getEventsFlushed() const { return eventsFlushed; }
    int getMaxEventsStored() const { return maxEventsStored; }
    int getOffsetCount() const { return offsetCount; }
    // Seconds behind now of an event (0 or negative).
    double ageOf(const MeterEvent& e) const;

private:
    // The points of one trace as they are stroked.
    struct Trace
    {
        void add(juce::Point<float> point);
        void stroke(juce::Graphics& g, juce::Colour colour);

        juce::Path path;
        juce::Point<float> last;
        juce::Point<float> pending;
        bool hasPending = false;
        int points = 0;
    };

    // One dispatcher read into the batch; the number of events delivered.
    int readBatch();
    void readEvents();
    void takeEvent(const MeterEvent& e, bool firstOfTick);
    void noteOffset(double offset);
    void dropOldEvents();
    float timeToX(double age) const;
    float levelToY(float dB) const;
    void logStatistics() const;

    RestGateEditor& owner;
    HvProcessor& processor;
    int plotX = 0;
    int plotY = 0;
    int plotWidth = 0;
    int plotHeight = 0;
    HvRange levelAxis {};
    HvRange timeAxis {};
    juce::Array<MeterEvent> events;
    MeterEvent batch[kReadBatch] {};
    // The references, seeded by the first read that delivers events.
    bool haveReference = false;
    double lastEventTime = 0.0;
    double lastReadTime = 0.0;
    double now = 0.0;
    int eventsRead = 0;
    int eventsFlushed = 0;
    int maxEventsStored = 0;
    int offsetCount = 0;
    double offsetMin = 0.0;
    double offsetMax = 0.0;
    double offsetSum = 0.0;
    double offsetFirst = 0.0;
    double offsetDevSum = 0.0;
    double offsetDevSquares = 0.0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(RestGateView)
};
