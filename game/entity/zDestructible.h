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

// Does nothing yet. Once built: looks up again the objects each state of the destructible's asset
// names.
inline void zDestructibleAsset_ReReset(zDestructible*&, xEnt*) {} // hook: until zDestructible

// Does nothing yet. Once built: copies the entity's level-of-detail distances to the
// destructible's other models.
inline void zDestructibleAsset_CopyLODDistances(xEnt*, zDestructible*) {
} // hook: until zDestructible

// Sets the destroyed callback of the destructible attached to an entity; false when the
// entity has none.
bool zDestructibleSetDestroyedCB(xEnt* ent, void (*cb)(zDestructible*, void*), void* context);
