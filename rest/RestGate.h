// The gate of the restoration chain: the dynamics processor with twice as many
// outputs as inputs. Outputs 0..n-1 carry the gated signal, outputs n..2n-1 the
// removed signal (the delayed input minus the gated signal), which the chain
// uses for its monitor mix. The detector always reads the undelayed main input;
// the gain is applied to the input delayed by the lookahead. Level and gain
// events go to the chain's gate event ring.
//
// Engine parameters (members of DynCFx, in list order; see DynCFx::ParamIndex):
//   enableParam     0..1      default 1 (the constructor sets it to 0 at once)
//   kneeParam       0..24 dB  default 0
//   threshParam   -72..0 dB   default -30
//   ratioParam      1..50     default 2.5
//   gainParam     -24..24 dB  default 0 (the container narrows it to -12..12)
//   attackParam   0.1..1000 ms default 2
//   releaseParam    1..2000 ms default 5
//   lookaheadParam  0..5 ms   default 0
//   detectorParam   0..1      default 1 (peak)
//   keyModeParam    0..7      default 0
//   listenParam     0..1      default 0
//   scTypeParam     0..12     default 5
//   scFreqParam    20..20000 Hz default 1000
//   scQParam     0.01..4      default 1
#pragma once

#include "DynCFx.h"

struct MeterFifo;

class RestGate : public DynCFx
{
public:
    RestGate(float sampleRate, int numChannels);
    ~RestGate() override;

    // The ring that receives the gate's level and gain events (not owned).
    void SetEventFifo(MeterFifo* fifo);
    MeterFifo* GetEventFifo() const { return gateEvents; }

protected:
    void ProcessSteady(float* in[], float* out[], int64_t n) override;
    void ProcessCore(float* in[], float* out[], int64_t n) override;

private:
    MeterFifo* gateEvents = nullptr;
};
