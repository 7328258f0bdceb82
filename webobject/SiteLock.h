// The site lock of TesviaJSFunc: decides whether the web page that hosts the
// object may use it, from the page's URL and the allow-list kept in the
// registry value "TrustedSites". Pure text logic, no system calls; any thread
// may call it.
#pragma once

#include <string>

class CSiteLock
{
public:
    // True when the scheme and host of pageUrl match an entry of
    // trustedSites. Entries are separated by ';' and read "scheme://host"
    // (that host exactly) or "scheme://*.domain" (any host below domain, not
    // domain itself, and only where domain has at least two labels);
    // schemes and hosts compare without regard to ASCII case, blanks around
    // an entry are ignored, and an entry of any other form matches nothing.
    // A URL whose scheme or host cannot be read with certainty (no
    // "scheme://", user info hiding the host, a '\' anywhere between "//"
    // and the path, characters no host name has, a bracketed address)
    // matches nothing either.
    static bool IsUrlAllowed(const std::wstring& pageUrl, const std::wstring& trustedSites);
};
