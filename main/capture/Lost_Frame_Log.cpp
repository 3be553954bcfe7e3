/*
 * Gap adds each loss to the unwritten totals and keeps the first kNamed gaps in detail. Due holds
 * lines to a 1000 millisecond spacing after the first. Take formats the totals and empties them,
 * keeping the write time for the next Due.
 */
#include "Lost_Frame_Log.h"

#include "VbConvert.h"

void Lost_Frame_Log::Gap(int32_t frames, int32_t before_event) {
    if (frames <= 0) return;
    if (m_gaps < kNamed) m_named[m_gaps] = {frames, before_event};
    ++m_gaps;
    m_frames += frames;
    m_last_event = before_event;
}

bool Lost_Frame_Log::Due(uint32_t now) const {
    // Unsigned subtraction keeps the spacing right when the timer wraps.
    return m_frames > 0 && (!m_written || now - m_written_mill >= 1000);
}

std::string Lost_Frame_Log::Take(uint32_t now) {
    std::string text = vb::CStr(m_frames);
    if (m_gaps == 1) {
        text += " before frame event " + vb::CStr(m_named[0].before_event);
    } else {
        text += " before frame events ";
        const size_t named = m_gaps < kNamed ? m_gaps : kNamed;
        for (size_t i = 0; i < named; ++i) {
            if (i > 0) text += i + 1 == m_gaps ? " and " : ", ";
            text += vb::CStr(m_named[i].before_event) + " (" + vb::CStr(m_named[i].frames) + ")";
        }
        if (m_gaps > kNamed)
            text += " and " + vb::CStr(static_cast<int64_t>(m_gaps - kNamed)) + " more up to frame event " +
                    vb::CStr(m_last_event);
    }
    m_frames = 0;
    m_gaps = 0;
    m_written = true;
    m_written_mill = now;
    return text;
}
