/*
 * Draws the scrolling gate traces from meter events that a timer pulls out of the processor. Each
 * tick notes the clock in now, drains the waiting events into the list, drops those that are too
 * old and asks for a repaint. Painting only reads that list: an event's age comes from now and the
 * two reference times left by the last read that delivered something, and the two axes turn age
 * and level into pixels. The axes depend on the plot size and on the owner's choices, so they have
 * to be updated when either changes.
 */
#include "RestGateView.h"

#include "HvClock.h"
#include "HvLog.h"
#include "HvProcessor.h"

#include <cmath>

namespace
{
const char kTag[] = "RestGateView";
const float kTraceThickness = 1.5f;
const int kThresholdParam = 2;
}

int VlmGateAxisChoice(int stored)
{
    return stored >= 0 && stored <= 2 ? stored : 0;
}

// The owner's getProcessor is called during construction, so an owner that holds the view as a
// member must have its processor in place by then. Without preferences the tick falls back to 50
// ms.
RestGateView::RestGateView(RestGateEditor& ownerToUse) : owner(ownerToUse), processor(ownerToUse.getProcessor())
{
    HvRangeDefault(levelAxis);
    HvRangeDefault(timeAxis);
    HvPrefs* prefs = processor.getPrefs();
    startTimer(prefs != nullptr ? processor.getMeterUpdateMsec() : 50);
}

RestGateView::~RestGateView()
{
    logStatistics();
    clearEvents();
    stopTimer();
}

void RestGateView::logStatistics() const
{
    HV_LOG(kHvLogInfo, kTag, "numEventsRead %d numEventsFlushed %d maxEventsStored %d", eventsRead, eventsFlushed,
           maxEventsStored);
    double average = 0.0, deviation = 0.0;
    if (offsetCount > 0)
    {
        const double n = offsetCount;
        average = offsetSum / n;
        // Deviations are taken from the first offset, which keeps the squares small when the two
        // clocks start far apart. Offsets 100.0 and 100.2 give deviations 0 and 0.2, sums 0.2 and
        // 0.04, so (0.04 - 0.04 / 2) / 2 = 0.01 and a standard deviation of 0.1.
        const double variance = (offsetDevSquares - offsetDevSum * offsetDevSum / n) / n;
        // Rounding can push a variance near 0 just below it, and its root would be NaN.
        deviation = std::sqrt(std::max(0.0, variance));
    }
    HV_LOG(kHvLogInfo, kTag, "time offset stats: count %d min %g max %g avg %g std %g", offsetCount, offsetMin,
           offsetMax, average, deviation);
}

void RestGateView::setPlotArea(int x, int y, int width, int height)
{
    plotX = x;
    plotY = y;
    plotWidth = width;
    plotHeight = height;
    updateTimeAxis();
    updateLevelAxis();
}

void RestGateView::updateTimeAxis()
{
    const int choice = VlmGateAxisChoice(owner.getGateHorizAxis());
    // The widest range, 4 seconds, equals kHeldSeconds; a wider one would need events held longer.
    const float min = choice == 1 ? -2.0f : choice == 2 ? -4.0f : -1.0f;
    HvRangeInit(timeAxis, min, 0.0f, plotWidth);
}

void RestGateView::updateLevelAxis()
{
    const int choice = VlmGateAxisChoice(owner.getGateVertAxis());
    const float min = choice == 0 ? -24.0f : choice == 2 ? -96.0f : -48.0f;
    HvRangeInit(levelAxis, min, 0.0f, plotHeight);
}

void RestGateView::clearEvents()
{
    events.clearQuick();
    events.minimiseStorageOverheads();
}

// ---------------------------------------------------------------------------
// Reading

void RestGateView::timerCallback()
{
    // One clock value serves the whole tick and the paints after it, so the ages within a picture
    // agree.
    now = HvHighResSeconds();
    readEvents();
    dropOldEvents();
    if (!events.isEmpty() && isShowing())
        repaint();
}

int RestGateView::readBatch()
{
    int count = kReadBatch;
    processor.readFxEvents(batch, &count);
    // Whatever the engine answers, never more than the batch holds.
    return juce::jlimit(0, kReadBatch, count);
}

void RestGateView::readEvents()
{
    double maxTime = 0.0;
    bool got = false;
    bool firstOfTick = true;
    // With 450 events waiting the reads deliver 200, 200 and 50, and the short batch ends the
    // loop; with exactly 400 a third, empty read ends it.
    for (;;)
    {
        const int delivered = readBatch();
        if (delivered == 0)
            break;
        for (int i = 0; i < delivered; ++i)
        {
            takeEvent(batch[i], firstOfTick);
            firstOfTick = false;
            maxTime = std::max(maxTime, static_cast<double>(batch[i].time));
        }
        eventsRead += delivered;
        got = true;
        if (delivered < kReadBatch)
            break;
    }
    // An empty tick leaves the references alone, so ages keep growing with the clock and the
    // traces scroll on.
    if (!got)
        return;
    lastReadTime = now;
    lastEventTime = maxTime;
    haveReference = true;
    noteOffset(now - maxTime);
    maxEventsStored = std::max(maxEventsStored, events.size());
}

void RestGateView::takeEvent(const MeterEvent& e, bool firstOfTick)
{
    // Before the first read there is no reference to jump from: the first
    // events seed it instead of counting as a jump.
    if (firstOfTick && haveReference)
    {
        // If 1.0 s passed on the clock but the first new event lies only 0.05 s after the last
        // one, the jump is 0.95 s and the old events go.
        const double jump = (now - lastReadTime) - (e.time - lastEventTime);
        if (jump > kMaxTimeJump)
        {
            HV_LOG(kHvLogInfo, kTag, "resetting events, time jump %.3f sec", jump);
            clearEvents();
        }
    }
    // A reset is not stored itself; clearQuick keeps the storage for the events that follow.
    if (e.type == kEventReset)
        events.clearQuick();
    else
        events.add(e);
}

void RestGateView::noteOffset(double offset)
{
    if (offsetCount == 0)
    {
        offsetFirst = offset;
        offsetMin = offset;
        offsetMax = offset;
    }
    offsetMin = std::min(offsetMin, offset);
    offsetMax = std::max(offsetMax, offset);
    offsetSum += offset;
    const double deviation = offset - offsetFirst;
    offsetDevSum += deviation;
    offsetDevSquares += deviation * deviation;
    ++offsetCount;
}

double RestGateView::ageOf(const MeterEvent& e) const
{
    // With the newest event at 10.0 read at clock 50.0, an event at 9.5 has the age 9.5 - 10.0 +
    // 50.0 - 50.2 = -0.7 when now is 50.2.
    return e.time - lastEventTime + lastReadTime - now;
}

void RestGateView::dropOldEvents()
{
    int old = 0;
    // Stops at the first event young enough, which relies on the list being in time order.
    while (old < events.size() && static_cast<float>(ageOf(events.getReference(old))) < -kHeldSeconds)
        ++old;
    if (old == 0)
        return;
    events.removeRange(0, old);
    eventsFlushed += old;
}

// ---------------------------------------------------------------------------
// Drawing

float RestGateView::timeToX(double age) const
{
    return HvRangeMap(timeAxis, static_cast<float>(age)) * static_cast<float>(plotWidth) + static_cast<float>(plotX);
}

float RestGateView::levelToY(float dB) const
{
    // Screen y grows downwards, so the mapped level is turned over to put loud at the top.
    return (1.0f - HvRangeMap(levelAxis, dB)) * static_cast<float>(plotHeight) + static_cast<float>(plotY);
}

void RestGateView::paint(juce::Graphics& g)
{
    g.reduceClipRegion(getPlotArea());
    // Each trace joins its events in order; points less than a pixel from the
    // last one drawn add nothing that shows, so they are left out and each
    // trace is stroked once.
    Trace traces[2];
    for (const MeterEvent& e : events)
    {
        const double age = ageOf(e);
        if (age < timeAxis.min)
            continue;
        if (e.type != kEventLevel && e.type != kEventGain)
            continue;
        traces[e.type == kEventLevel ? 0 : 1].add({ timeToX(age), levelToY(e.value) });
    }
    traces[0].stroke(g, juce::Colour(kLevelColour));
    traces[1].stroke(g, juce::Colour(kGainColour));

    const float threshold = levelToY(processor.getParamValue(kThresholdParam));
    g.setColour(juce::Colour(kThresholdColour));
    g.drawLine(static_cast<float>(plotX), threshold, static_cast<float>(plotX + plotWidth), threshold, kTraceThickness);
}

void RestGateView::Trace::add(juce::Point<float> point)
{
    // The distance counts from the last point drawn, not the last one offered, so a slow drift
    // still shows: at one height, x 10, 10.4, 10.8 and 11.2 draw 10 and 11.2.
    if (points == 0)
        path.startNewSubPath(point);
    else if (std::abs(point.x - last.x) >= 1.0f || std::abs(point.y - last.y) >= 1.0f)
        path.lineTo(point);
    else
    {
        pending = point;
        hasPending = true;
        return;
    }
    last = point;
    hasPending = false;
    ++points;
}

void RestGateView::Trace::stroke(juce::Graphics& g, juce::Colour colour)
{
    // The newest point always ends the trace.
    if (hasPending)
        path.lineTo(pending);
    // One point alone makes no line.
    if (points < 2 && !hasPending)
        return;
    g.setColour(colour);
    g.strokePath(path, juce::PathStrokeType(kTraceThickness));
}
