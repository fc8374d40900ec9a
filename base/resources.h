#pragma once

// Registers the resources compiled into the static core library. Static libraries drop
// resource data that nothing references, so every class that reads a resource calls this first.
void ostrelInitResources();
