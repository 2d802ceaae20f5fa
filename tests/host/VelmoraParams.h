// Velmora 6's parameters as a host numbers them: the product's ten, then the
// bypass parameter that the VST 3 wrapper adds.
#pragma once

namespace velmora
{
const int kEnable = 0;
const int kMonitor = 1;
const int kThreshold = 2;
const int kRatio = 3;
const int kAttack = 4;
const int kRelease = 5;
const int kLookahead = 6;
const int kKnee = 7;
const int kGain = 8;
const int kMonitorGain = 9;
const int kBypass = 10;
}
