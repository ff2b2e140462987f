#pragma once

#include <string>
#include <string_view>

namespace orvex {

// The host application's side of the command protocol: the viewer calls the host activity's
// string method (for example "_ExecuteCommand") with one argument.
class IHostBridge {
public:
    virtual ~IHostBridge() = default;
    // Looks up the host activity object. On failure returns false and sets `error` to the
    // failure's message (a desktop build without a host fails here).
    virtual bool LookUpActivity(std::string& error) = 0;
    // Calls the activity's method with one string argument.
    virtual void CallActivity(std::string_view method, std::string_view argument) = 0;
};

} // namespace orvex
