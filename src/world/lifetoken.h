#pragma once
// LifeToken: lets code that runs scripts find out afterwards whether an object it holds by pointer survived.
// A script run from inside an object's own operation (a controller update, an event) may delete that object;
// the caller watches the token before the run and tests it after. The token is made on first use, so objects
// that never run scripts pay nothing.
#include <memory>

namespace world {

class LifeToken {
public:
    // Expires when the owner is destroyed.
    std::weak_ptr<const void> Watch() {
        if (!token_)
            token_ = std::make_shared<char>(0);
        return token_;
    }

private:
    std::shared_ptr<const void> token_;
};

} // namespace world
