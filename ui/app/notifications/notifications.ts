// Toasts. Every user-visible failure goes through here. Default durations:
// success 4 s, info 5 s, warning 6 s, errors until dismissed; a duration of 0
// also means "until dismissed". `notifications` works outside React too; the
// toasts are drawn by <ToastHost>, which the root mounts once.
import type { ReactNode } from "react";
import { toast } from "sonner";
import { v4 as uuidv4 } from "uuid";

export type NotificationType = "success" | "error" | "warning" | "info";

export interface NotificationRequest {
  type: NotificationType;
  title: string;
  message?: string;
  duration?: number;
  dismissible?: boolean;
  /** Replaces the toast of this id instead of showing a new one. */
  id?: string;
}

export const DEFAULT_DURATIONS: Record<NotificationType, number> = {
  success: 4000,
  info: 5000,
  warning: 6000,
  error: Number.POSITIVE_INFINITY,
};

export function toastDuration(type: NotificationType, duration?: number): number {
  const chosen = duration ?? DEFAULT_DURATIONS[type];
  return chosen === 0 ? Number.POSITIVE_INFINITY : chosen;
}

export function notify(request: NotificationRequest): string {
  const id = request.id ?? uuidv4();
  toast[request.type](request.title, {
    id,
    description: request.message,
    duration: toastDuration(request.type, request.duration),
    dismissible: request.dismissible ?? true,
  });
  return id;
}

const byType = (type: NotificationType) => (title: string, message?: string, duration?: number) =>
  notify({ type, title, message, duration });

export const notifications = {
  notify,
  success: byType("success"),
  error: byType("error"),
  warning: byType("warning"),
  info: byType("info"),
  /** A loading toast without time-out under the given id; showing it again refreshes it. */
  loading: (id: string, title: string, description?: ReactNode) => {
    toast.loading(title, { id, description, duration: Number.POSITIVE_INFINITY, dismissible: false });
    return id;
  },
  dismiss: (id: string) => {
    toast.dismiss(id);
  },
  dismissAll: () => {
    toast.dismiss();
  },
};

export type NotificationService = typeof notifications;

export function useNotifications(): NotificationService {
  return notifications;
}
