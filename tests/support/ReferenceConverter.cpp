#include "tests/support/ReferenceConverter.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>

namespace
{
constexpr std::size_t kTextLimit = 60000;
constexpr float kStep = 0.25f;
constexpr float kGridEnd = 4194304.0f; // 2^22 beats: from here on, adding a step stops changing the time

struct CTooLong
{};

class CReference
{
public:
    CReference(std::string& room, const unsigned char* data, std::size_t size, const CReferenceForm& form,
               std::size_t maxText)
        : m_data(data), m_size(size), m_form(form), m_maxText(maxText), m_room(room)
    {}

    std::string_view Run()
    {
        while (m_length < kTextLimit && !m_eof) {
            const std::uint32_t tag = U32();
            if (tag == 0x4D546864) // "MThd"
                Header();
            else if (tag == 0x4D54726B) // "MTrk"
                Track();
        }
        return {m_room.data(), m_length};
    }

private:
    // A read at the end gives -1 and sets the end flag; every later read too.
    int Get()
    {
        if (m_eof || m_at >= m_size) {
            m_eof = true;
            return -1;
        }
        return m_data[m_at++];
    }
    std::uint32_t U32()
    {
        std::uint32_t value = 0;
        for (int i = 0; i < 4; ++i)
            value = value << 8 | static_cast<std::uint32_t>(Get() & 0xFF);
        return m_eof ? 0xFFFFFFFF : value;
    }
    std::uint16_t U16()
    {
        const int high = Get();
        const int low = Get();
        return static_cast<std::uint16_t>((high & 0xFF) << 8 | low); // a low byte of -1 sets every bit
    }
    // A variable-length quantity, counted byte by byte; the end of the input ends it.
    template <typename Add>
    void Quantity(Add add)
    {
        for (;;) {
            const int byte = Get();
            ++m_counter;
            if (byte < 0)
                return;
            add(byte & 0x7F);
            if (!(byte & 0x80))
                return;
        }
    }
    void Skip(std::uint32_t count)
    {
        for (std::uint32_t i = 0; i < count && Get() >= 0; ++i)
            ++m_counter;
    }
    // Room for `count` more characters of text.
    char* Room(std::size_t count)
    {
        if (m_length + count > m_maxText)
            throw CTooLong{};
        if (m_length + count > m_room.size())
            m_room.resize(std::max(2 * m_room.size(), m_length + count + 4096));
        return m_room.data() + m_length;
    }
    void Append(std::string_view piece)
    {
        piece.copy(Room(piece.size()), piece.size());
        m_length += piece.size();
    }

    void Header()
    {
        const std::uint32_t length = U32();
        if (length < 6) {
            Skip(length);
            return;
        }
        if (m_eof)
            return;
        const unsigned format = U16(), tracks = U16();
        m_division = U16();
        char comment[64];
        std::snprintf(comment, sizeof comment, "/*Format:%u, Tracks:%u TPQ:%u*/\r\n", format, tracks, m_division);
        Append(comment);
        Skip(length - 6); // the fields of a longer header that we do not know
    }

    // One entry and its separator, with a line break once a line holds ten.
    void Entry(std::int8_t key)
    {
        // "0x%02X" of the key widened to 32 bits, written by hand and added
        // to the text in one piece: a formatted print per entry, and then
        // three appends, were a good part of a fuzz run's time.
        const auto value = static_cast<std::uint32_t>(static_cast<std::int32_t>(key));
        const std::size_t digits = value > 0xFF ? 8 : 2;
        const bool lineBreak = m_lineCount >= 10;
        char* const entry = Room(2 + digits + (lineBreak ? 3 : 0) + 1);
        std::size_t length = 0;
        entry[length++] = '0';
        entry[length++] = 'x';
        for (std::size_t i = 0; i < digits; ++i)
            entry[length++] = "0123456789ABCDEF"[value >> (4 * (digits - 1 - i)) & 0xF];
        if (lineBreak) {
            for (const char c : {'\r', '\n', ' '})
                entry[length++] = c;
            m_lineCount = 0;
        }
        entry[length++] = ',';
        m_length += length;
        ++m_lineCount;
        ++m_entries;
    }
    // The held key on every step more than 0.01 beat before the event; a
    // note-off tests each sum before its rounding. A limit the grid cannot
    // reach stops at the text limit.
    void CatchUp(float time, bool sumInDouble)
    {
        const float limit = time - 0.26f;
        bool more = m_sampleTime < limit;
        while (more && !(limit > kGridEnd && m_length >= kTextLimit)) {
            Entry(m_held);
            const double sum = static_cast<double>(m_sampleTime) + kStep;
            m_sampleTime = m_sampleTime + kStep;
            more = sumInDouble ? sum < static_cast<double>(limit) : m_sampleTime < limit;
        }
    }
    void Note(int status, std::int8_t key, int velocity, float time)
    {
        if (m_closed)
            return; // nothing enters an array after its end of track
        if (status >= 0x90 && velocity != 0) {
            if (!m_open) {
                Append("const " + std::string(m_form.m_type) + " " + std::string(m_form.m_prefix) + "Track" +
                       std::to_string(m_trackNumber) + "[]={\r\n ");
                m_open = true;
            }
            CatchUp(time, false);
            if (static_cast<double>(time) - static_cast<double>(0.24f) > static_cast<double>(m_sampleTime)) {
                Entry(key);
                m_sampleTime = time;
            }
            m_held = key;
            return;
        }
        if (m_open) // before the opening there is no array to sample into
            CatchUp(time, status < 0x90);
        m_held = 0;
    }
    void Event(float time)
    {
        int status = Get();
        if (status >= 0x80 || status < 0) {
            status &= 0xFF;
            m_status = static_cast<std::uint8_t>(status);
            ++m_counter;
        } else {
            --m_at; // a data byte under running status
            status = m_status;
        }
        const int kind = status >> 4;
        if (kind == 0x8 || kind == 0x9) {
            const auto key = static_cast<std::int8_t>(Get());
            const int velocity = Get() & 0xFF;
            m_counter += 2;
            Note(status, key, velocity, time);
        } else if (kind == 0xA || kind == 0xB || kind == 0xE) {
            Get(), Get();
            m_counter += 2;
        } else if (kind == 0xC || kind == 0xD) {
            Get();
            ++m_counter;
        } else if (status == 0xF0 || status == 0xF7 || status == 0xFF) {
            const int type = status == 0xFF ? Get() : -1;
            m_counter += status == 0xFF;
            std::uint32_t length = 0;
            Quantity([&](int bits) { length = length * 128 + static_cast<std::uint32_t>(bits); });
            if (type == 0x2F && m_open && !m_closed) {
                Append("};");
                m_closed = true;
            }
            Skip(length);
        }
    }
    void Track()
    {
        m_sampleTime = -kStep;
        m_status = 0;
        m_held = 0;
        m_open = m_closed = false;
        m_lineCount = m_entries = m_counter = 0;
        const std::uint32_t length = U32();
        float time = 0;
        if (length != 0)
            do {
                if (m_length >= kTextLimit || m_eof)
                    break;
                float delta = 0;
                Quantity([&](int bits) { delta = delta * 128.0f + static_cast<float>(bits); });
                time = time + delta / static_cast<float>(m_division);
                Event(time);
            } while (m_counter < length);
        if (!m_open)
            return;
        if (!m_closed)
            Append("};");
        m_room[m_length - 3] = ' ';
        Append("\r\nconst int " + std::string(m_form.m_prefix) + "TrackLength" + std::to_string(m_trackNumber) +
               "[]={" + std::to_string(m_entries) + "};\r\n\r\n");
        ++m_trackNumber;
    }

    const unsigned char* m_data;
    std::size_t m_size;
    std::size_t m_at = 0;
    bool m_eof = false;
    CReferenceForm m_form;
    std::size_t m_maxText;
    std::string& m_room; // the text is its first m_length characters
    std::size_t m_length = 0;
    std::uint16_t m_division = 1;
    std::uint16_t m_trackNumber = 0;
    // The track under way.
    float m_sampleTime = -kStep;
    std::uint8_t m_status = 0;
    std::int8_t m_held = 0;
    bool m_open = false, m_closed = false;
    std::uint32_t m_lineCount = 0, m_entries = 0, m_counter = 0;
};
} // namespace

std::optional<std::string_view> ReferenceConvert(std::string& room, const unsigned char* data, std::size_t size,
                                                 const CReferenceForm& form, std::size_t maxText)
{
    try {
        return CReference(room, data, size, form, maxText).Run();
    } catch (const CTooLong&) {
        return std::nullopt;
    }
}

std::optional<std::string> ReferenceConvert(const unsigned char* data, std::size_t size, const CReferenceForm& form,
                                            std::size_t maxText)
{
    std::string room;
    const std::optional<std::string_view> text = ReferenceConvert(room, data, size, form, maxText);
    if (!text)
        return std::nullopt;
    return std::string(*text);
}
