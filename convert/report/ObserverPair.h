/*
 * Lets one conversion pass feed two observers, which is how a note log can be gathered beside
 * another record without converting twice. Each hook passes its arguments on unchanged and keeps
 * no state of its own, so both observers see the same events in the same order. A hook added to
 * CConversionObserver needs an override here as well, or it does not reach the two.
 */
#pragma once
#include "convert/ConversionObserver.h"

// Hands every hook of one conversion to two observers, the first first.
class CObserverPair : public CConversionObserver
{
public:
    // Only references are kept: both observers must outlive the pair, and their results are read
    // from them directly.
    CObserverPair(CConversionObserver& first, CConversionObserver& second) : m_first(first), m_second(second) {}

    void OnHeader(std::uint16_t format, std::uint16_t tracks, std::uint16_t division) override
    {
        m_first.OnHeader(format, tracks, division);
        m_second.OnHeader(format, tracks, division);
    }
    void OnTrackStart(std::uint32_t chunkIndex) override
    {
        m_first.OnTrackStart(chunkIndex);
        m_second.OnTrackStart(chunkIndex);
    }
    void OnTempo(std::uint64_t tick, std::uint32_t microsecondsPerQuarter) override
    {
        m_first.OnTempo(tick, microsecondsPerQuarter);
        m_second.OnTempo(tick, microsecondsPerQuarter);
    }
    void OnNoteStart(std::uint64_t tick, float beat, int key, int heldBefore, bool tookStep) override
    {
        m_first.OnNoteStart(tick, beat, key, heldBefore, tookStep);
        m_second.OnNoteStart(tick, beat, key, heldBefore, tookStep);
    }
    void OnNoteEnd(std::uint64_t tick, float beat, int key) override
    {
        m_first.OnNoteEnd(tick, beat, key);
        m_second.OnNoteEnd(tick, beat, key);
    }
    void OnEntry(int key) override
    {
        m_first.OnEntry(key);
        m_second.OnEntry(key);
    }
    // A run is passed on whole, not split into OnEntry calls, so each observer handles the count
    // in its own way; CNoteLog adds it with a single insert.
    void OnEntries(int key, std::uint64_t count) override
    {
        m_first.OnEntries(key, count);
        m_second.OnEntries(key, count);
    }
    void OnTrackFinished(bool wroteArray, std::uint16_t arrayNumber, std::uint32_t entries) override
    {
        m_first.OnTrackFinished(wroteArray, arrayNumber, entries);
        m_second.OnTrackFinished(wroteArray, arrayNumber, entries);
    }
    void OnTextLimit() override
    {
        m_first.OnTextLimit();
        m_second.OnTextLimit();
    }
    void OnLoop(std::uint32_t start, std::uint32_t end, std::uint32_t songEnd) override
    {
        m_first.OnLoop(start, end, songEnd);
        m_second.OnLoop(start, end, songEnd);
    }
    void OnVoicePassedOver() override
    {
        m_first.OnVoicePassedOver();
        m_second.OnVoicePassedOver();
    }
    void OnKeyMoved() override
    {
        m_first.OnKeyMoved();
        m_second.OnKeyMoved();
    }
    void OnRearticulated() override
    {
        m_first.OnRearticulated();
        m_second.OnRearticulated();
    }

private:
    CConversionObserver& m_first;
    CConversionObserver& m_second;
};
