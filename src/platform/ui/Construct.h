#pragma once

#include <memory>
#include <type_traits>
#include <utility>

namespace platform {

// Proof that an object is being made by construct(). Only construct can make
// one, so a class whose constructor takes it cannot be made by a bare
// make_shared that would skip its populate step.
class ConstructionKey {
    ConstructionKey() = default;
    friend class Construction;
};

// Builds a view or view controller in two steps: make_shared, then its
// didConstruct() once, where shared_from_this() works.
class Construction {
public:
    template <class T, class... Args>
    static std::shared_ptr<T> make(Args&&... args) {
        std::shared_ptr<T> object;
        if constexpr (std::is_constructible_v<T, ConstructionKey, Args&&...>)
            object = std::make_shared<T>(ConstructionKey{}, std::forward<Args>(args)...);
        else
            object = std::make_shared<T>(std::forward<Args>(args)...);
        object->runDidConstruct();
        return object;
    }
};

template <class T, class... Args>
std::shared_ptr<T> construct(Args&&... args) {
    return Construction::make<T>(std::forward<Args>(args)...);
}

}  // namespace platform
