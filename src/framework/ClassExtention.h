#pragma once

#include <engine/core/Body.h>
#include <engine/core/Log.h>
#include <engine/core/TypeName.h>

#include <memory>
#include <string>
#include <string_view>

namespace orvex {

// The null check every handler runs on its event body and on parsed records: logs the expected
// class name followed by " is null!" (and the caller's text) when the object is missing.
struct ClassExtention {
    template <class T>
    static void LogNull(std::string_view output) {
        std::string text(TypeName<T>());
        text += " is null!";
        if (!output.empty()) {
            text += ' ';
            text += output;
        }
        Log::Error(text);
    }

    template <class T>
    static bool IsNull(const T* obj, std::string_view output = {}) {
        if (obj) return false;
        LogNull<T>(output);
        return true;
    }
    template <class T>
    static bool IsNull(const std::shared_ptr<T>& obj, std::string_view output = {}) {
        return IsNull<T>(obj.get(), output);
    }
    // A body that does not hold a T counts as missing.
    template <class T>
    static bool IsNull(const Body& body, std::string_view output = {}) {
        return IsNull<T>(body.Get<T>(), output);
    }

    template <class T>
    static bool IsNotNull(const T* obj, std::string_view output = {}) {
        if (!obj) return false;
        std::string text(TypeName<T>());
        text += " is not null!";
        if (!output.empty()) {
            text += ' ';
            text += output;
        }
        Log::Error(text);
        return true;
    }
};

} // namespace orvex
