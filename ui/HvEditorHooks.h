// What the panel and the peak-reset area call on the editor that owns them.
// The editor implements it; tests give a recording stand-in.
#pragma once

class HvEditorHooks
{
public:
    virtual ~HvEditorHooks() = default;
    // A click on the peak-reset area with the given id.
    virtual void peakResetClicked(int id) = 0;
    // A click on the panel behind the controls.
    virtual void backgroundClicked() = 0;
};
