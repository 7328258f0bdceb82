/*
 * Construction and copying of the transport's records: numbers and flags start at zero or false,
 * and a request can also be moved to hand over its text.
 */
#include "TesviaTransport.h"

#include <utility>

CASRequest::CASRequest() : m_iFlashID(0) {}

CASRequest::CASRequest(const CASRequest& other) = default;

CASRequest::CASRequest(CASRequest&& other) noexcept
    : m_sXML(std::move(other.m_sXML)), m_iFlashID(other.m_iFlashID)
{
}

CASRequest& CASRequest::operator=(const CASRequest& other) = default;

CASRequest& CASRequest::operator=(CASRequest&& other) noexcept
{
    m_sXML = std::move(other.m_sXML);
    m_iFlashID = other.m_iFlashID;
    return *this;
}

CASRequest::~CASRequest() = default;

// WaitForResponse trusts m_bReceived and registration does not clear it, so it must start false.
CASResponse::CASResponse() : m_iFlashID(0), m_uiResponseID(0), m_bReceived(false) {}

// A copy is not registered: the rendezvous knows records by address.
CASResponse::CASResponse(const CASResponse& other) = default;

CASResponse& CASResponse::operator=(const CASResponse& other) = default;

CASResponse::~CASResponse() = default;

CFlexCall::CFlexCall() = default;

CFlexCall::CFlexCall(const CFlexCall& other) = default;

CFlexCall& CFlexCall::operator=(const CFlexCall& other) = default;

CFlexCall::~CFlexCall() = default;
