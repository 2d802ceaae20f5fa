// The restoration container, made to fail the way it does without memory for
// its chain: after the given number of creations that succeed, it adopts the
// context and returns false.
#pragma once

#include "HvRestC.h"

class FailingAfterAdoptRestC : public HvRestC
{
public:
    explicit FailingAfterAdoptRestC(int succeedingCreations) : creationsLeft(succeedingCreations) {}

    bool CreateEffect(HvfxContext* context) override
    {
        if (creationsLeft > 0)
        {
            --creationsLeft;
            return HvRestC::CreateEffect(context);
        }
        AdoptContext(context);
        return false;
    }

private:
    int creationsLeft;
};
