// The gnomes that sit on bricks: they throw projectiles at the paddle, fall when their brick
// goes, bounce off the paddle for doubling points and burst into powerups.
#include "pieces/nain.h"

#include <climits>
#include <cmath>
#include <cstdint>

#include "core/arrays.h"
#include "core/globals.h"
#include "core/numeric.h"
#include "pieces/brick.h"
#include "pieces/gamestats.h"
#include "pieces/paddle.h"
#include "pieces/projectile.h"
#include "platform/runtime.h"
#include "sprites/random.h"
#include "sprites/sprites.h"
#include "text/parser.h"

namespace {

// Doubling stops at the ends of the int range instead of wrapping to the other sign.
int DoublePoints(int value) {
    // INT_MAX / 2 is 1073741823, whose double 2147483646 still fits, so only larger values are
    // clamped.
    if (value > INT_MAX / 2) return INT_MAX;
    // INT_MIN / 2 is -1073741824 and doubles to exactly INT_MIN, hence the strict comparison here
    // too.
    if (value < INT_MIN / 2) return INT_MIN;
    return value * 2;
}

}  // namespace

std::string Nain::WriteToXML() {
    return Guarded("nain:Nain.WriteToXML() ", std::string(), [&] {
        std::string data = WriteXmlFields(*this, kNainFields);
        // A nain whose load failed part-way lacks a table: it reads back as an empty one.
        if (powerupGenerated) data += powerupGenerated->WriteToXML("powerupGenerated");
        if (projectileToThrow) data += projectileToThrow->WriteToXML("projectileToThrow");
        return GetXMLfromData("nain", data, 1);
    });
}

// Takes the nain out of play for good. A projectile still in hand is unlinked with it, while one
// already thrown is untouched because Update has let go of it by then.
int Nain::Unlink() {
    return Guarded("nain:Nain.Unlink() ", 0, [&] {
        if (nainSprite) {
            nainSprite->Unlink();
            nainSprite = nullptr;
        }
        // The brick would otherwise go on shaking and dropping a nain that is gone.
        if (parentBrick) {
            // This lets go of one reference to the nain, so the caller must hold its own NainPtr
            // during the call. The identity check spares another nain that has taken the seat, as
            // a clone may share the brick without sitting on it.
            if (parentBrick->currentNain.get() == this) parentBrick->currentNain = nullptr;
            parentBrick = nullptr;
        }
        if (currentProjectile) {
            currentProjectile->Unlink();
            currentProjectile = nullptr;
        }
        projectileHardpoint = nullptr;
        return 0;
    });
}

// Sets only what the element describes. Running state such as isLive, currentBounces, distracted
// and slatedForDeath keeps its present value, so a clean start needs a newly made Nain.
int Nain::LoadFromXML(const std::string& xml, const std::vector<SpritePtr>& sprites, int) {
    return Guarded("nain:Nain.LoadFromXML() ", 0, [&] {
        LoadXmlFields(*this, xml, kNainFields);
        SetIntFromXML(currentPointValue, xml, "rootPointValue");
        LoadXmlFields(*this, xml, kNainUnsavedFields);
        // A new table replaces the old one instead of being reloaded in place, because clones
        // share the table pointer and must keep their own picks.
        powerupGenerated = std::make_shared<Random>();
        powerupGenerated->LoadFromXML(ExtractTagFromXML(xml, "powerupGenerated", 0));
        if (nainSprite) nainSprite->Unlink();
        nainSprite = std::make_shared<Sprite>();
        nainSprite->Clone(GetSpriteByName(spriteName, sprites), nullptr);
        projectileToThrow = std::make_shared<Random>();
        projectileToThrow->LoadFromXML(ExtractTagFromXML(xml, "projectileToThrow", 0));
        return 0;
    });
}

// Copies the definition and the bounce progress. isLive, timesBurned, bounceToBurst,
// powerupToGenerate and any projectile in hand stay as they are in this nain.
int Nain::Clone(const std::shared_ptr<Nain>& source) {
    return Guarded("nain:Nain.Clone() ", 0, [&] {
        const Nain& src = Deref(source);
        CopyXmlFields(*this, src, kNainFields);
        currentPointValue = src.currentPointValue;
        CopyXmlFields(*this, src, kNainUnsavedFields);
        currentBounces = src.currentBounces;
        distracted = src.distracted;
        slatedForDeath = src.slatedForDeath;
        powerupGenerated = src.powerupGenerated;
        projectileToThrow = src.projectileToThrow;
        // The source's hand is a sprite of the source's own tree; this nain finds its own
        // hand on its first throw.
        projectileHardpoint = nullptr;
        if (nainSprite) nainSprite->Unlink();
        nainSprite = std::make_shared<Sprite>();
        if (src.nainSprite) nainSprite->Clone(src.nainSprite, nullptr);
        // Not seated yet: a stand-in brick that is not live, until the level seats the nain.
        parentBrick = src.parentBrick ? src.parentBrick : std::make_shared<Brick>();
        return 0;
    });
}

// Puts a copy of the named projectile into the nain's hand and enters it in the level's array. The
// throw itself happens later, when Update finds the sprite in its "Launch projectile" animation.
int Nain::StartProjectile(const std::vector<ProjectilePtr>& sourceProjectiles, const std::string& projectileName,
                          std::vector<ProjectilePtr>& projectiles) {
    return Guarded("nain:Nain.StartProjectile() ", 0, [&] {
        if (sourceProjectiles.empty() || projectileName.empty()) return -2;
        if (currentProjectile) return -1;
        // The hand is searched for by name once and then kept; Clone and Unlink clear it so that a
        // sprite tree given up is not used again.
        if (!projectileHardpoint) {
            projectileHardpoint = Deref(nainSprite).TraverseForNamedSprite(projectileHardpointName);
        }
        currentProjectile = std::make_shared<Projectile>();
        currentProjectile->Clone(GetProjectileByName(projectileName, sourceProjectiles));
        // The slot search below counts a projectile with isLive 0 as free, so the copy must be
        // live or a later throw could overwrite it.
        currentProjectile->isLive = 1;
        Sprite& held = Deref(currentProjectile->projectileSprite);
        Sprite& hand = Deref(projectileHardpoint);
        // The link is made in both directions: the projectile's sprite gets the hand as its parent
        // here, and the hand gets it as a child below.
        held.parentSprite = projectileHardpoint;
        currentProjectile->parentNain = weak_from_this();
        hand.childSprites.push_back(currentProjectile->projectileSprite);
        bool stored = false;
        // The first empty or dead slot is reused before the array grows: with live, dead, live the
        // new projectile lands at index 1. The array and currentProjectile then share the same
        // object.
        for (size_t i = 0; i < projectiles.size(); ++i) {
            if (!projectiles[i] || projectiles[i]->isLive == 0) {
                projectiles[i] = currentProjectile;
                stored = true;
                break;
            }
        }
        if (!stored) projectiles.push_back(currentProjectile);
        // A nain already slated for death must keep its closing animation, so nothing here may
        // replace it. The same test guards many of the jumps below.
        if (slatedForDeath == 0) nainSprite->JumpToAnimation("Start projectile");
        return 0;
    });
}

// Walks the sprite tree and turns the target names "paddle" and "ball" into links. The walk stops
// at a sprite whose assignTargetSprite is 0, so a flagged child below an unflagged parent is not
// reached.
int Nain::AssignTargets(const SpritePtr& sprite, SpritePtr& ballTarget, SpritePtr& paddleTarget) {
    return Guarded("nain:Nain.AssignTargets() ", 0, [&] {
        Sprite& s = Deref(sprite);
        if (s.assignTargetSprite == 0) return 0;
        // Cleared before descending, so a sprite is resolved once per request and is not entered
        // again in the same walk.
        s.assignTargetSprite = 0;
        // A target that still exists is kept; only a missing or expired one is looked up by name.
        if (!s.targetSpriteName.empty() && !s.targetSprite.lock()) {
            if (s.targetSpriteName == "paddle") {
                s.targetSprite = paddleTarget;
            } else if (s.targetSpriteName == "ball") {
                s.targetSprite = ballTarget;
            }
        }
        // The count taken at the start leaves out children added during the walk, and the second
        // test in the loop covers a list that has shrunk.
        const size_t count = s.childSprites.size();
        for (size_t i = 0; i < count && i < s.childSprites.size(); ++i) {
            SpritePtr child = s.childSprites[i];
            AssignTargets(child, ballTarget, paddleTarget);
        }
        return 0;
    });
}

// Advances the nain by one step: first the sprite, then a due launch, the distraction timer, a new
// throw or the loss of the brick, the field edges, and last the burst. Later steps rely on the
// position and animation the sprite update has just set.
int Nain::Update(const std::vector<ProjectilePtr>& sourceProjectiles, std::vector<ProjectilePtr>& projectiles,
                 SpritePtr& ballTarget, SpritePtr& paddleTarget) {
    return Guarded("nain:Nain.Update() ", 0, [&] {
        // A dead nain is parked far outside the field on each update, which keeps its sprite away
        // from everything in play.
        if (isLive == 0) {
            if (nainSprite) {
                nainSprite->x = -5000.0f;
                nainSprite->y = -5000.0f;
            }
            return 0;
        }
        if (!nainSprite) return 0;
        // Held for the whole step, should anything below replace the nain's sprite.
        SpritePtr sprite = nainSprite;
        sprite->Update();
        if (sprite->isLive == 0) {
            sprite->JumpToAnimation("sound_stop");
            isLive = 0;
            return 0;
        }
        if (sprite->assignTargetSprite == 1) AssignTargets(sprite, ballTarget, paddleTarget);
        // Reaching this animation is the signal to let go. Clearing currentProjectile frees the
        // hand for the next throw, while the projectile lives on in the level's array.
        if (sprite->GetCurrentAnimationName() == "Launch projectile") {
            if (currentProjectile) currentProjectile->ThrowProjectile(paddleTarget, 0.0f, 0.0f, 1.0f);
            currentProjectile = nullptr;
            if (slatedForDeath == 0) sprite->JumpToAnimation("Projectile follow-through");
        }
        // -1 means not distracted, and the throw test below compares with exactly that value, so
        // the countdown snaps to it. With a speed factor of 1, a value of 2 goes to 1, then 0,
        // then -1, and throwing is possible again in that third update.
        if (distracted != -1.0f) {
            distracted -= g_gameSpeedFactor;
            if (distracted < 0.0f) distracted = -1.0f;
        }
        if (parentBrick) {
            // Without a projectile table (a load that failed part-way) the nain throws nothing.
            if (!currentProjectile && Rand(aggression, 1) == 1 && distracted == -1.0f && projectileToThrow) {
                StartProjectile(sourceProjectiles, projectileToThrow->Pick(), projectiles);
            }
            // The brick has died under the nain. A picked name that is empty only makes
            // StartProjectile return -2, so this test is reached either way.
            if (parentBrick && parentBrick->isLive == 0) {
                MakeNainFall(5.0f);
                parentBrick = nullptr;
            }
        }
        if (sprite->y > static_cast<float>(g_gamefieldHeight + g_gamefieldYoffset)) {
            isLive = 0;
            sprite->JumpToAnimation("sound_stop");
        }
        // The sign names the wall: -100 for the left, 100 for the right. The left wall wins if the
        // sprite crosses both.
        if (sprite->x < static_cast<float>(g_gamefieldXoffset)) {
            sprite->xRebound = -100;
        } else if (sprite->GetRightEdge(0.0f) > static_cast<float>(g_gamefieldXoffset + g_gamefieldWidth)) {
            sprite->xRebound = 100;
        }
        // vel * dy above 0 means the nain is moving down, so after its last allowed bounce it
        // rises first and bursts on the way back. A maxBounces of -1 is already exceeded at 0
        // bounces, so there the first downward movement is enough.
        if (currentBounces >= maxBounces && sprite->vel * sprite->dy > 0.0f && powerupCount > 0) {
            status = "falling";
            sprite->JumpToAnimation("burst");
            powerupToGenerate = powerupGenerated ? powerupGenerated->Pick() : std::string();
            slatedForDeath = 1;
        } else if (currentBounces == maxBounces) {
            // Follows the sprite's height after the last allowed bounce for as long as the burst
            // condition is not met; Bounce puts it back to its out-of-range start value.
            bounceToBurst = sprite->y;
        }
        return 0;
    });
}

int Nain::Draw() {
    return Guarded("nain:Nain.Draw() ", 0, [&] {
        if (nainSprite && isLive == 1) nainSprite->Draw();
        return 0;
    });
}

int Nain::BrickCollision(const BrickPtr& brick) {
    return Guarded("nain:Nain.BrickCollision() ", 0, [&] {
        Brick& b = Deref(brick);
        if (b.isLive == 0 || isLive == 0) return 0;
        return Deref(nainSprite).BoundingBoxCollision(b.brickSprite, 0, 0.0f) == 1 ? 1 : 0;
    });
}

// Handles one hit on the paddle: count it, score it, show the points, double them, then send the
// nain back up. With maxBounces 3 and 25 points at the start, the hits are worth 25, 50 and 100
// before the record's factors, and a fourth scores nothing.
int Nain::Bounce(const PaddlePtr& paddle, const GameStatPtr& stats) {
    return Guarded("nain:Nain.Bounce() ", 0, [&] {
        Sprite& sprite = Deref(nainSprite);
        sprite.yRebound = 100;
        bounceToBurst = 9999999.0f;
        if (currentBounces < INT_MAX) currentBounces += 1;
        // The allowed bounces are used up: the rebound set above is taken back, so the paddle no
        // longer returns the nain.
        if (currentBounces > maxBounces) {
            sprite.yRebound = 0;
            return 0;
        }
        GameStat& record = Deref(stats);
        record.AddToScore(static_cast<int64_t>(currentPointValue));

        // The text's style tells the player how many scoring bounces are left.
        const int64_t remaining = static_cast<int64_t>(maxBounces) - currentBounces;
        float r = 0.0f, g = 0.0f, b = 255.0f, scale = 0.5f, dScale = 0.025f, cycleRate = 0.5f, ttl = 10.0f;
        double dyLow = -5.0;
        // The hit being scored is already counted. With maxBounces 5, the first two hits leave 4
        // and 3 and keep the blue style, the next two leave 2 and 1 and show green, and the fifth
        // leaves 0 and shows red.
        if (remaining < 1) {
            r = 255.0f, g = 0.0f, b = 0.0f, scale = 1.0f, dScale = 0.05f, cycleRate = 2.0f, ttl = 15.0f;
            dyLow = -15.0;
        } else if (remaining < 3) {
            r = 0.0f, g = 255.0f, b = 0.0f, scale = 0.75f, dScale = 0.0375f, cycleRate = 1.0f, ttl = 10.0f;
            dyLow = -7.5;
        }
        // Must use the value before it is doubled below, so that the text matches what AddToScore
        // was given.
        const std::string text = FormatNumber(record.ScoredPoints(currentPointValue));
        const float x = sprite.GetCenterX();
        const float y = sprite.GetCenterY() - 25.0f * g_heightFactor;
        const float dx = RndF(-0.5, 0.5);
        const float dy = RndF(dyLow, 0.0);
        const float rot = RndF(-10.0, 10.0);
        const float dRot = RndF(-0.5, 0.5);
        AddToImageTextArray(text, r, g, b, x, y, dx, dy, scale, dScale, rot, dRot, cycleRate, ttl);

        currentPointValue = DoublePoints(currentPointValue);
        if (currentBounces >= maxBounces) sprite.SetDShake(0.0f);

        Paddle& pad = Deref(paddle);
        // Lifts the nain until its bottom edge is 0.1 below the paddle's top. With the edge at 412
        // and the paddle at 400, y drops by 11.9 and the edge ends at 400.1.
        sprite.y -= sprite.GetBottomEdge(0.0f) - Deref(pad.paddleSprite).y - 0.1f;
        // The paddle's dX is its old x minus its new one, so a paddle moving left gives a positive
        // spin.
        sprite.drot = pad.dX + RndF(-5.0, 5.0);
        sprite.dx += RndF(-0.15, 0.15);
        sprite.SetShake(sprite.maxShake);
        // Ensures that even a very slow nain leaves the paddle with some speed.
        if (sprite.vel < 0.5f) sprite.vel = 0.5f;

        if (slatedForDeath == 0) {
            if (sprite.isFrozen != 0.0f) {
                sprite.JumpToAnimation("sound_ice_hit");
            } else if (currentBounces >= maxBounces) {
                sprite.JumpToAnimation("sound_babble");
            } else {
                sprite.JumpToAnimation("sound_bounce");
            }
        }
        return 0;
    });
}

// Only a nain off its brick can meet the paddle; a seated one is ignored even where the boxes
// overlap.
int Nain::PaddleCollision(const PaddlePtr& paddle) {
    return Guarded("nain:Nain.PaddleCollision() ", 0, [&] {
        if (status != "falling") return 0;
        Paddle& pad = Deref(paddle);
        if (pad.isLive == 0) return 0;
        return Deref(nainSprite).BoundingBoxCollision(pad.paddleSprite, 0, 0.0f) == 1 ? 1 : 0;
    });
}

int Nain::FreezeNain() {
    return Guarded("nain:Nain.FreezeNain() ", 0, [&] {
        Sprite& sprite = Deref(nainSprite);
        // Returning early keeps the factors below from compounding: a second pass would cut
        // maxShake to a quarter instead of a half.
        if (sprite.isFrozen != 0.0f) return 0;
        sprite.SetFreeze(1);
        sprite.maxShake *= 0.5f;
        sprite.dShake *= 2.0f;
        sprite.shake = sprite.maxShake;
        sprite.elasticity *= 0.9f;
        sprite.maxdRot *= 0.25f;
        return 0;
    });
}

// Thaws the nain and blows it upwards, replacing its motion instead of adding to it. It neither
// changes status nor takes the nain off its brick.
int Nain::BurnNain() {
    return Guarded("nain:Nain.BurnNain() ", 0, [&] {
        Sprite& sprite = Deref(nainSprite);
        if (sprite.isFrozen != 0.0f) sprite.SetFreeze(0);
        if (timesBurned < INT_MAX) timesBurned += 1;
        sprite.dx = RndF(-0.05, 0.05);
        sprite.dy = -1.0f;
        sprite.vel = RndF(2.0, 5.0);
        // The draw cannot exceed 20 until the nain has been burned 21 times; from then on a much
        // stronger push becomes possible, and likelier with each burn.
        if (Rand(0, timesBurned) > 20) sprite.vel += RndF(25.0, 50.0);
        if (slatedForDeath == 0) sprite.JumpToAnimation("_burn");
        return 0;
    });
}

int Nain::ZapNain() {
    return Guarded("nain:Nain.ZapNain() ", 0, [&] {
        // A nain already bursting or zapped keeps the powerup picked for it.
        if (slatedForDeath != 0) return 0;
        // Called with no push and no knock, just to get the nain off its brick. It must come
        // before slatedForDeath is set, which would suppress the falling animation.
        HitBySomething(0.0f, 0.0f, 0.0f, 0);
        Sprite& sprite = Deref(nainSprite);
        sprite.JumpToAnimation("zapped");
        sprite.JumpToAnimation("sound_shock_hit");
        powerupToGenerate = powerupGenerated ? powerupGenerated->Pick() : std::string();
        slatedForDeath = 1;
        return 0;
    });
}

int Nain::Bullseye() {
    return Guarded("nain:Nain.Bullseye() ", 0, [&] {
        if (status != "falling" && nainSprite && slatedForDeath == 0) nainSprite->JumpToAnimation("_bullseye");
        return 0;
    });
}

int Nain::HitBySomething(float ddx, float ddy, float dvel, int knock) {
    return Guarded("nain:Nain.HitBySomething() ", 0, [&] {
        if (nainSprite && knock != 0 && slatedForDeath == 0) {
            nainSprite->JumpToAnimation("knock hat");
            nainSprite->JumpToAnimation(nainSprite->isFrozen != 0.0f ? "sound_ice_hit" : "sound_hit");
        }
        // FallKick overwrites dx, dy and vel, so the caller's push can only be added after this
        // call.
        MakeNainFall(5.0f);
        if (nainSprite) {
            nainSprite->dx += ddx;
            nainSprite->dy += ddy;
            nainSprite->vel += dvel;
        }
        return 0;
    });
}

// Unlike MakeNainFall, this leaves a nain that is already falling alone, so repeated bumps do not
// restart its motion.
int Nain::BumpFromBrick(float maxFallSpeed) {
    return Guarded("nain:Nain.BumpFromBrick() ", 0, [&] {
        if (status == "falling") return 0;
        if (nainSprite) {
            FallKick(maxFallSpeed);
            if (slatedForDeath == 0) nainSprite->JumpToAnimation("falling");
        }
        LeaveBrick();
        return 0;
    });
}

// Kicks the nain afresh on every call, even in mid-fall, but starts the falling animation only the
// first time.
int Nain::MakeNainFall(float maxFallSpeed) {
    return Guarded("nain:Nain.MakeNainFall() ", 0, [&] {
        if (nainSprite) {
            FallKick(maxFallSpeed);
            // status must be read before LeaveBrick sets it to "falling", or the animation would
            // not start.
            if (slatedForDeath == 0 && status != "falling") nainSprite->JumpToAnimation("falling");
        }
        LeaveBrick();
        return 0;
    });
}

// Needs a sprite, which both callers check first. dy starts between -1 and 0, a small hop upwards,
// and ddy with the gravity constant then pulls it down.
int Nain::FallKick(float maxFallSpeed) {
    Sprite& sprite = Deref(nainSprite);
    sprite.dx = RndF(-0.15, 0.15);
    sprite.dy = RndF(-1.0, 0.0);
    sprite.vel = RndF(maxFallSpeed, 0.0);
    sprite.ddy = 1.0f;
    sprite.ddx = 0.0f;
    sprite.accel = g_gravitationalConstant;
    sprite.drot = RndF(-7.0, 7.0);
    return 0;
}

int Nain::LeaveBrick() {
    status = "falling";
    if (parentBrick) {
        // Only this nain's own seat is cleared; a clone shares its source's brick.
        if (parentBrick->currentNain.get() == this) parentBrick->currentNain = nullptr;
        parentBrick = nullptr;
    }
    // A projectile still in hand is dropped, not destroyed: it stays in the level's array and
    // falls on its own, without a link to this nain.
    if (currentProjectile) {
        currentProjectile->MakeProjectileFall(5.0f);
        currentProjectile->parentNain.reset();
        currentProjectile = nullptr;
    }
    return 0;
}

std::vector<NainPtr> AppendNewNain(const std::vector<NainPtr>& nains) {
    return AppendNew("nain:AppendNewNain() ", nains);
}
