// How the processor reports parameter edits to the editor's preset manager:
// BeginEdit, any number of SetParam, EndEdit make one undo step. Called on the
// message thread only; host automation never reaches it.
#pragma once

class ParamEditIFace
{
public:
    virtual ~ParamEditIFace() = default;
    virtual void BeginEdit() = 0;
    // hostIndex 0 to the processor's parameter count - 1, a plain value.
    virtual void SetParam(int hostIndex, float plainValue, bool fromProcessor) = 0;
    virtual void EndEdit() = 0;
    // True between BeginEdit and EndEdit.
    virtual bool IsEditing() = 0;
};
