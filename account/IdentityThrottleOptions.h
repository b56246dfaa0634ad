/*
 * Plain tuning values for request throttling, each with a default; the durations are in seconds.
 */
#pragma once

namespace mk {

struct IdentityThrottleOptions {
    int maxRequestsPerMinute = 30;
    int circuitBreakerThreshold = 5;
    double circuitBreakerOpenDuration = 300; // seconds
    double maxBackoff = 300; // seconds
    double backoffBase = 1.0; // seconds
    int maxRetries = 3;
};

} // namespace mk
