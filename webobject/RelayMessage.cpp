#include "RelayMessage.h"

#include <cstring>
#include <utility>

namespace {

const char kMagic[4] = {'T', 'B', 'X', 'C'};

void PutU32(std::string& out, uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        out += static_cast<char>((value >> (8 * i)) & 0xFF);
}

// Reads 4 bytes at pos; false when fewer are left.
bool GetU32(const std::string& in, size_t& pos, uint32_t& value)
{
    if (in.size() - pos < 4)
        return false;
    value = 0;
    for (int i = 0; i < 4; ++i)
        value |= static_cast<uint32_t>(static_cast<unsigned char>(in[pos + i])) << (8 * i);
    pos += 4;
    return true;
}

bool IsToolText(const std::string& tool)
{
    for (char c : tool) {
        const unsigned char u = static_cast<unsigned char>(c);
        if (u == 0 || u > 0x7F)
            return false;
    }
    return true;
}

} // namespace

bool CRelayMessage::Encode(const CRelayMessage& message, std::string& bytes)
{
    if (!IsToolText(message.m_strTool) || message.m_strTool.size() >= m_uNoCommand)
        return false;
    if (message.m_bHasCommand && message.m_strCommand.size() >= m_uNoCommand)
        return false;
    std::string out;
    out.reserve(12 + message.m_strTool.size() + 2 * message.m_strCommand.size());
    out.append(kMagic, sizeof kMagic);
    PutU32(out, static_cast<uint32_t>(message.m_strTool.size()));
    out += message.m_strTool;
    if (!message.m_bHasCommand) {
        PutU32(out, m_uNoCommand);
    } else {
        PutU32(out, static_cast<uint32_t>(message.m_strCommand.size()));
        for (char16_t unit : message.m_strCommand) {
            out += static_cast<char>(unit & 0xFF);
            out += static_cast<char>(unit >> 8);
        }
    }
    bytes.swap(out);
    return true;
}

bool CRelayMessage::Decode(const std::string& bytes, CRelayMessage& message)
{
    if (bytes.size() < sizeof kMagic || std::memcmp(bytes.data(), kMagic, sizeof kMagic) != 0)
        return false;
    size_t pos = sizeof kMagic;
    uint32_t toolLength = 0;
    if (!GetU32(bytes, pos, toolLength) || bytes.size() - pos < toolLength)
        return false;
    CRelayMessage got;
    got.m_strTool.assign(bytes, pos, toolLength);
    pos += toolLength;
    if (!IsToolText(got.m_strTool))
        return false;
    uint32_t units = 0;
    if (!GetU32(bytes, pos, units))
        return false;
    if (units == m_uNoCommand) {
        got.m_bHasCommand = false;
    } else {
        // Compared as a count of units, so a length near the limit cannot
        // wrap the byte count.
        if ((bytes.size() - pos) / 2 < units)
            return false;
        got.m_bHasCommand = true;
        got.m_strCommand.resize(units);
        for (uint32_t i = 0; i < units; ++i) {
            const unsigned char lo = static_cast<unsigned char>(bytes[pos + 2 * i]);
            const unsigned char hi = static_cast<unsigned char>(bytes[pos + 2 * i + 1]);
            got.m_strCommand[i] = static_cast<char16_t>(lo | (hi << 8));
        }
        pos += 2 * static_cast<size_t>(units);
    }
    if (pos != bytes.size())
        return false;
    message = std::move(got);
    return true;
}
