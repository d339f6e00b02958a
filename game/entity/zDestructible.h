// Destructible objects: entities that break into states.
#pragma once

struct xEnt;

struct zDestructible {
    // Called when the object is destroyed; the stacked-entity code sets it to drop what rests
    // on the object.
    void (*destroyedCB)(zDestructible* d, void* context);
    void* destroyedContext;
};

// The destructible attached to an entity, or null. None exist yet in this build.
zDestructible* zDestructibleGetFromEntity(xEnt* ent);
