/*
 * Holds one sign-in case at a time in a variant, so a payload exists only while its case is the
 * current one. The static functions build a state, the tests ask for its case, and the pointer
 * getters give the payload or null. There is no setter: a holder moves to another case by
 * assigning a whole new state.
 */
#pragma once

#include "account/CorvaneAccount.h"
#include "account/CorvaneError.h"

#include <variant>

namespace mk {

// The account manager's sign-in state: signingIn(pending), signedIn(account),
// failed(error) or signedOut. Equal when the case and its payload are.
class CorvaneAccountState {
public:
    // pending takes part in equality: signingIn(true) and signingIn(false) differ, although
    // isSigningIn() holds for both.
    struct SigningIn {
        bool pending = true;
        friend bool operator==(const SigningIn&, const SigningIn&) = default;
    };
    struct SignedIn {
        CorvaneAccount account;
        friend bool operator==(const SignedIn&, const SignedIn&) = default;
    };
    struct Failed {
        CorvaneError error;
        friend bool operator==(const Failed&, const Failed&) = default;
    };
    struct SignedOut {
        friend bool operator==(const SignedOut&, const SignedOut&) = default;
    };

    static CorvaneAccountState signingIn(bool pending) { return CorvaneAccountState(SigningIn{pending}); }
    static CorvaneAccountState signedIn(CorvaneAccount account)
    {
        return CorvaneAccountState(SignedIn{std::move(account)});
    }
    static CorvaneAccountState failed(CorvaneError error) { return CorvaneAccountState(Failed{std::move(error)}); }
    static CorvaneAccountState signedOut() { return CorvaneAccountState(SignedOut{}); }

    bool isSigningIn() const { return std::holds_alternative<SigningIn>(m_value); }
    bool isSignedIn() const { return std::holds_alternative<SignedIn>(m_value); }
    bool isFailed() const { return std::holds_alternative<Failed>(m_value); }
    bool isSignedOut() const { return std::holds_alternative<SignedOut>(m_value); }

    // The payloads; null when the state is another case.
    const SigningIn* signingIn() const { return std::get_if<SigningIn>(&m_value); }
    // Points into this state, so the pointer is good only until the state is assigned or
    // destroyed.
    const CorvaneAccount* account() const
    {
        const auto* s = std::get_if<SignedIn>(&m_value);
        return s ? &s->account : nullptr;
    }
    const CorvaneError* error() const
    {
        const auto* f = std::get_if<Failed>(&m_value);
        return f ? &f->error : nullptr;
    }

    // Compares the active case first, then the payloads through that case's own operator==, which
    // is why each struct declares one.
    friend bool operator==(const CorvaneAccountState&, const CorvaneAccountState&) = default;

private:
    using Value = std::variant<SigningIn, SignedIn, Failed, SignedOut>;
    // Private, so a new state comes from one of the named functions; there is no default state.
    explicit CorvaneAccountState(Value value) : m_value(std::move(value)) {}

    Value m_value;
};

} // namespace mk
