// What a nain throws at the paddle: its "projectile" element, the aimed or dropped throw,
// its fall under gravity and the points it costs when it strikes the paddle.
#include "pieces/projectile.h"

#include <cmath>
#include <cstdint>

#include "core/arrays.h"
#include "core/globals.h"
#include "core/lookup.h"
#include "core/numeric.h"
#include "pieces/gamestats.h"
#include "pieces/paddle.h"
#include "platform/runtime.h"
#include "sprites/sprites.h"
#include "text/parser.h"

// Carries a projectile from the nain's hand to the paddle or off the field, with status steering
// most of it. LoadFromXML and Clone fill in the fields and the body. ThrowProjectile or
// MakeProjectileFall then sets status to "falling", gives the sprite its motion and detaches it
// from its parent. From then on Update moves it and PaddleCollision can cost points, until it
// leaves the bottom of the field, its sprite dies or DestroyProjectile turns it to "burst".
int Projectile::Unlink() {
    return Guarded("projectile:Projectile.Unlink() ", 0, [&] {
        if (projectileSprite) {
            projectileSprite->Unlink();
            projectileSprite = nullptr;
        }
        parentNain.reset();
        return 0;
    });
}

int Projectile::LoadFromXML(const std::string& xml, const std::vector<SpritePtr>& sprites, int) {
    return Guarded("projectile:Projectile.LoadFromXML() ", 0, [&] {
        // The fields come first because the template lookup below needs the spriteName they bring.
        LoadXmlFields(*this, xml, kProjectileFields);
        projectileSprite = std::make_shared<Sprite>();
        projectileSprite->Clone(GetSpriteByName(spriteName, sprites), nullptr);
        return 0;
    });
}

int Projectile::Update() {
    return Guarded("projectile:Projectile.Update() ", 0, [&] {
        if (isLive == 0) return 0;
        Sprite& sprite = Deref(projectileSprite);
        // A sprite already dead on entry ends the projectile at once, with no fall; one that dies
        // during this call is handled further down.
        if (sprite.isLive == 0) {
            isLive = 0;
            return 0;
        }
        // A held projectile rides on the nain's sprite, which moves it.
        if (!sprite.parentSprite.lock()) sprite.Update();
        if (sprite.y > static_cast<float>(g_gamefieldHeight + g_gamefieldYoffset)) isLive = 0;
        if (sprite.isLive == 0) {
            // The call sets status and motion and jumps to another animation, so both live flags
            // are cleared after it and stay 0 whatever it did to the sprite.
            MakeProjectileFall(5.0f);
            sprite.isLive = 0;
            isLive = 0;
        }
        return 0;
    });
}

int Projectile::Draw() {
    return Guarded("projectile:Projectile.Draw() ", 0, [&] {
        if (isLive == 0) return 0;
        Sprite& sprite = Deref(projectileSprite);
        if (!sprite.parentSprite.lock()) sprite.Draw();
        return 0;
    });
}

// Copies the fields of the XML table, a fresh body and the weak link to the thrower. Neither
// status nor isLive is in that table, so this object keeps its own values for both.
int Projectile::Clone(const std::shared_ptr<Projectile>& source) {
    return Guarded("projectile:Projectile.Clone() ", 0, [&] {
        const Projectile& src = Deref(source);
        CopyXmlFields(*this, src, kProjectileFields);
        if (projectileSprite) projectileSprite->Unlink();
        // Made even when the source has no body, so that Update and Draw find a blank sprite to
        // dereference.
        projectileSprite = std::make_shared<Sprite>();
        if (src.projectileSprite) projectileSprite->Clone(src.projectileSprite, nullptr);
        parentNain = src.parentNain;
        return 0;
    });
}

// A hit leaves status at "falling", so the caller has to act on the 1: another call while the two
// still overlap takes the points again.
int Projectile::PaddleCollision(const PaddlePtr& paddle, const GameStatPtr& stats) {
    return Guarded("projectile:Projectile.PaddleCollision() ", 0, [&] {
        if (status != "falling") return 0;
        Paddle& pad = Deref(paddle);
        if (pad.isLive == 0) return 0;
        Sprite& sprite = Deref(projectileSprite);
        if (sprite.BoundingBoxCollision(pad.paddleSprite, 0, 0.0f) != 1) return 0;
        GameStat& record = Deref(stats);
        record.SubtractFromScore(static_cast<int64_t>(pointValue));
        // Appended in place: GCC 12 takes a literal put before a temporary for a copy past any size.
        std::string text = "-";
        text += FormatNumber(record.ScoredPoints(pointValue));
        const float x = sprite.GetCenterX();
        const float y = sprite.GetCenterY() - 25.0f * g_heightFactor;
        const float dx = RndF(-0.5, 0.5);
        const float dy = RndF(-7.5, 0.0);
        const float rot = RndF(-10.0, 10.0);
        const float dRot = RndF(-0.5, 0.5);
        AddToImageTextArray(text, 255.0f, 0.0f, 0.0f, x, y, dx, dy, 0.75f, 0.0375f, rot, dRot, 1.0f, 6.0f);
        return 1;
    });
}

// Unlike ThrowProjectile, this has no check on status, so it also restarts the motion of a
// projectile already falling.
int Projectile::MakeProjectileFall(float speed) {
    return Guarded("projectile:Projectile.MakeProjectileFall() ", 0, [&] {
        status = "falling";
        if (projectileSprite) {
            Sprite& sprite = *projectileSprite;
            sprite.dx = RndF(-0.3, 0.3);
            sprite.dy = RndF(-1.0, 0.0);
            sprite.vel = RndF(0.0, speed);
            sprite.drot = RndF(-7.0, 7.0);
            sprite.ddy = 1.0f;
            sprite.ddx = 0.0f;
            sprite.accel = g_gravitationalConstant;
            sprite.DetachSprite();
            sprite.JumpToAnimation("falling");
        }
        return 0;
    });
}

// Only the first throw counts: while status is "falling", further calls leave the motion alone.
int Projectile::ThrowProjectile(const SpritePtr& target, float xSpread, float rise, float speed) {
    return Guarded("projectile:Projectile.ThrowProjectile() ", 0, [&] {
        if (status == "falling") return 0;
        status = "falling";
        if (projectileSprite) {
            Sprite& sprite = *projectileSprite;
            if (target) {
                float aim = 0.0f;
                // A coefficient of 0 would divide by zero: the throw then goes unaimed sideways.
                if (throwXCoefficient != 0) {
                    // The farther the target is to the side, the stronger the sideways part. With
                    // the default coefficient of 300, a target 150 to the right gives 0.5, and the
                    // default error of 0.1 spreads dx from 0.4 to 0.6.
                    aim = (target->GetCenterX() - sprite.GetCenterX()) / static_cast<float>(throwXCoefficient);
                }
                sprite.dx = RndF(-throwXError, throwXError) + aim;
                sprite.dy = RndF(throwMinVert, throwMaxVert);
                sprite.vel = RndF(throwMinVel, throwMaxVel);
            } else {
                // A powerup that distracts nains passes 1, 1 and 6 here: dx falls between -1 and
                // 1, dy between 1 and 0, and vel between 0 and 6.
                sprite.dx = RndF(-xSpread, xSpread);
                sprite.dy = RndF(rise, 0.0);
                sprite.vel = RndF(0.0, speed);
            }
            sprite.drot = RndF(-throwRot, throwRot);
            sprite.ddy = 1.0f;
            sprite.ddx = 0.0f;
            sprite.accel = g_gravitationalConstant;
            // Update and Draw pass over a sprite that still has a parent, so the throw must cut
            // that tie for the projectile to move by itself.
            sprite.DetachSprite();
            sprite.JumpToAnimation("falling");
        }
        return 0;
    });
}

int Projectile::DestroyProjectile() {
    return Guarded("projectile:Projectile.DestroyProjectile() ", 0, [&] {
        MakeProjectileFall(5.0f);
        // Set after the fall, which writes "falling" and its animation; PaddleCollision then
        // ignores the projectile, so a burst one costs no points.
        status = "burst";
        Deref(projectileSprite).JumpToAnimation("burst");
        return 0;
    });
}

// The list passed in is not changed, so the caller must keep the returned one.
std::vector<ProjectilePtr> AppendNewProjectile(const std::vector<ProjectilePtr>& list) {
    return AppendNew("projectile:AppendNewProjectile() ", list);
}

ProjectilePtr GetProjectileByName(const std::string& name, const std::vector<ProjectilePtr>& list) {
    return GetByName("projectile:GetProjectileByName() ", list, &Projectile::name, name, "projectile");
}
