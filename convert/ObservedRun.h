#pragma once
#include "convert/MidiConversion.h"

// One observed conversion's lifetime: hands the conversion its observer and,
// on every way out (a throw included), takes it back and closes the stream,
// so that no pointer to an observer outlives it. The stream's Close clears
// every flag.
class CObservedRun
{
public:
    CObservedRun(CMidiConversion& conversion, CConversionObserver& observer) : m_conversion(conversion)
    {
        m_conversion.m_observer = &observer;
    }
    ~CObservedRun()
    {
        m_conversion.m_observer = nullptr;
        m_conversion.m_midiFile.Close();
    }
    CObservedRun(const CObservedRun&) = delete;
    CObservedRun& operator=(const CObservedRun&) = delete;

private:
    CMidiConversion& m_conversion;
};
