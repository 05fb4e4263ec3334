// Toasts. Every user-visible failure goes through here. Default durations:
// success 4 s, info 5 s, warning 6 s, errors until dismissed; a duration of 0
// also means "until dismissed". `notifications` works outside React too; the
// toasts are drawn by <ToastHost>, which the root mounts once.
import { toast } from "sonner";
import { v4 as uuidv4 } from "uuid";

export type NotificationType = "success" | "error" | "warning" | "info";

export interface NotificationRequest {
  type: NotificationType;
  title: string;
  message?: string;
  duration?: number;
  dismissible?: boolean;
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
  const id = uuidv4();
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
